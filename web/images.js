// The SVGs (the menu's file by file, beside the wasm; the rest in one pack behind the menu's
// first frame), decoded once and rasterised into bitmaps at the scale the screen shows
// them, ahead of the frames that draw them: a frame of play only copies bitmaps. Drawing an
// SVG image, or a canvas, on every frame costs the main thread far more than copying an
// ImageBitmap.
import { Module, run } from './shared.js';
import { FIRST_ART, REST_ART } from './first_art.js';

export const images = new Map(); // name -> HTMLImageElement (decoded)
// name -> [bitmap at the natural size, at twice it, ...] for the scale below; a level is a
// canvas until its ImageBitmap is made.
const rasters = new Map();
let pixelScale = 1; // device pixels per logical pixel
// What a phone can spare for bitmaps: past this the ones no recent frame drew are dropped.
const MAX_BYTES = 64 << 20;
let bytes = 0;
const lastDrawn = new Map(); // name -> paint count of the last frame that drew it
let paintCount = 0;

// Loaded on first use or when a screen asks for them ahead; the frame that missed one is
// painted again once it is in.
const loading = new Map(); // name -> promise
const wanted = new Set(); // asked for by a painted frame before they were in
const broken = new Set(); // files that would not decode: not asked for again
export const misses = { count: 0 };

// --- The art's files: fetched from the site, each checked against the rules' sizes. ---

const DIR = '/assets/images';
let known = null; // every image the rules know, once the game has named them
const fetched = new Map(); // name -> promise of its bytes, from the network
const checked = new Map(); // name -> promise of its bytes, in the game's files and checked
const artHooks = { fatal: () => {}, allIn: () => {} };

const early = new Map(); // name -> promise of its image, decoded while the wasm comes in

function decode(bytesOf) {
  const img = new Image();
  const url = URL.createObjectURL(new Blob([bytesOf], { type: 'image/svg+xml' }));
  img.src = url;
  return img.decode().then(() => img, () => null).finally(() => URL.revokeObjectURL(url));
}

const first = new Set(FIRST_ART);
const bytesFrom = (url) => fetch(url).then((r) => (r.ok ? r.arrayBuffer() : null), () => null);
let pack = null; // promise of name -> bytes, for every file of the rest of the art
// Also at once on a visit whose worker holds the site: the pack is on the device, and the
// first frame may draw one of its images.
export function restPack() {
  pack ??= bytesFrom('art-rest.data').then((buf) => {
    const files = new Map();
    if (buf) for (const [name, at, end] of REST_ART) if (end <= buf.byteLength) files.set(name, new Uint8Array(buf, at, end - at));
    return files;
  });
  return pack;
}

// Starts a file's download, or the pack's that holds it. One of the menu's comes alone; so
// does another asked for before the pack is on its way, on a visit with no copy of the site
// (the first frame may draw more than the menu's list names); else it waits for the pack.
// Before the game is up too, so that the menu's art comes in beside the wasm rather than after
// it. `decodeNow`: decoded as soon as it is in, while the main thread waits on the wasm anyway
// (used only once the game has checked it).
export function fetchArt(name, decodeNow = false) {
  if (!fetched.has(name)) {
    const fromPack = () => restPack().then((files) => files.get(name) || null);
    const alone = first.has(name) || (!pack && !navigator.serviceWorker?.controller);
    fetched.set(name, alone ? bytesFrom(`art/${name}.svg`).then((b) => (b ? new Uint8Array(b) : fromPack()))
      : fromPack());
  }
  // Rasterised too: its bitmap is drawn only once the image is in, after the check.
  if (decodeNow && !early.has(name)) {
    early.set(name, fetched.get(name).then((b) => (b ? decode(b) : null))
      .then((img) => (img && rasterise(name, 0, img), img)));
  }
  return fetched.get(name);
}

// The file of `name` in the game's files, checked: null when it is not one of the art's.
function artFile(name) {
  if (checked.has(name)) return checked.get(name);
  if (!known || !known.has(name)) return Promise.resolve(null);
  const p = fetchArt(name).then((bytesOf) => {
    if (!bytesOf) {
      // Missing from the site: the art is incomplete, and the game says so as it would at start.
      const from = first.has(name) ? `art/${name}.svg` : 'art-rest.data';
      artHooks.fatal(`the game's art in ${DIR} is incomplete: no ${DIR}/${name}.svg (not in ${from})`);
      return null;
    }
    Module.FS.writeFile(`${DIR}/${name}.svg`, bytesOf);
    const error = Module.UTF8ToString(Module._web_art_check(name));
    if (error) {
      artHooks.fatal(error);
      return null;
    }
    return bytesOf;
  });
  checked.set(name, p);
  return p;
}

// The game names its images as it starts; `fatal` stops the page, `allIn` follows the last file.
export function setArt(names, hooks) {
  known = new Set(names);
  Object.assign(artHooks, hooks);
}

// Every file not in yet (the pack); then the whole folder is checked once more, as a start
// that had all of it would.
export function fetchRest() {
  restPack();
  return Promise.all([...known].map(artFile))
    .then(() => {
      const error = Module.UTF8ToString(Module._web_art_complete());
      if (error) artHooks.fatal(error);
      else artHooks.allIn();
    });
}

function loadImage(name) {
  if (images.has(name) || broken.has(name)) return Promise.resolve();
  if (loading.has(name)) return loading.get(name);
  const p = artFile(name).then((bytesOf) => {
    if (!bytesOf) return;
    return (early.get(name) || decode(bytesOf)).then((img) => {
      if (img) images.set(name, img);
      else broken.add(name);
    });
  }).then(() => {
    early.delete(name);
    loading.delete(name);
    // A frame that missed images is painted again once all of them are in (not on each one,
    // nor for those loaded ahead).
    if (wanted.delete(name) && wanted.size === 0 && run.running) Module._web_invalidate();
  });
  // A name that is not one of the art's never comes in: it is not waited for.
  if (known && known.has(name)) loading.set(name, p);
  return p;
}

// Asks for every image named; true when all of them are in.
export function allIn(names) {
  let all = true;
  for (const name of names) {
    if (images.has(name)) continue;
    wanted.add(name);
    loadImage(name);
    // A name with no file, or one that failed, never comes in: it is left out.
    if (loading.has(name)) all = false;
  }
  return all;
}

function levelSize(img, level) {
  const f = pixelScale * (1 << level);
  return [Math.max(1, Math.round(img.naturalWidth * f)), Math.max(1, Math.round(img.naturalHeight * f))];
}

// Rasterises one level now: a canvas at once, swapped for an ImageBitmap when that is made.
function rasterise(name, level, img = images.get(name)) {
  let levels = rasters.get(name);
  if (!levels) rasters.set(name, (levels = []));
  if (levels[level]) return levels[level];
  const [pw, ph] = levelSize(img, level);
  const c = document.createElement('canvas');
  c.width = pw;
  c.height = ph;
  c.getContext('2d').drawImage(img, 0, 0, pw, ph);
  levels[level] = c;
  bytes += pw * ph * 4;
  const scale = pixelScale;
  createImageBitmap(c).then((b) => {
    // Dropped or made again at another scale meanwhile: not this one's place.
    if (rasters.get(name) === levels && levels[level] === c && scale === pixelScale) levels[level] = b;
    else b.close();
  }, () => {});
  return c;
}

// The bitmap to draw `name` at w x h logical pixels, or null while the image is not in yet.
// A level not made yet is made between frames; the frame draws the nearest one there is.
export function raster(name, w, h) {
  const img = images.get(name);
  if (!img) {
    wanted.add(name);
    loadImage(name);
    ++misses.count;
    return null;
  }
  lastDrawn.set(name, paintCount);
  const grow = Math.max(w / img.naturalWidth, h / img.naturalHeight);
  const level = grow > 1.05 ? Math.min(2, Math.ceil(Math.log2(grow))) : 0;
  const levels = rasters.get(name);
  if (levels && levels[level]) return levels[level];
  if (levels && levels[0]) {
    queue(name, level);
    return levels[0];
  }
  return rasterise(name, level);
}

// --- Ahead of the frames: images a screen may draw, rasterised in slices between frames. ---

const ahead = []; // [name, level]
let slicing = 0;
function queue(name, level = 0) {
  ahead.push([name, level]);
  if (!slicing) slicing = setTimeout(slice, 0);
}
const SLICE_MS = 6;
function slice() {
  slicing = 0;
  const until = performance.now() + SLICE_MS;
  while (ahead.length && performance.now() < until) {
    const [name, level] = ahead[0];
    if (broken.has(name)) {
      ahead.shift();
      continue;
    }
    if (!images.has(name)) {
      // A few decodes at a time, so that they do not pile up into one long task.
      if (loading.size >= 4) break;
      const p = loadImage(name);
      ahead.shift();
      p.then(() => images.has(name) && queue(name, level));
      continue;
    }
    ahead.shift();
    if (!rasters.get(name)?.[level]) rasterise(name, level);
  }
  if (ahead.length) slicing = setTimeout(slice, 16 + (loading.size >= 4 ? 30 : 0));
  else trim();
}

// The images a screen's entities may draw (the game names them as the screen opens): made
// ahead, so that the first corpse or pickup of an outbreak costs its frame nothing.
export function prepare(names) {
  for (const n of names) if (!rasters.get(n)?.[0]) queue(n);
}
// The same at once, for a screen opening now: its first frame waits on them rather than each
// later frame that first draws one.
export function prepareNow(names) {
  for (const n of names) if (images.has(n) && !rasters.get(n)?.[0]) rasterise(n, 0);
}

export function framePainted() {
  ++paintCount;
  if (bytes > MAX_BYTES && !slicing) trim();
}

// Keeps the bitmaps under the budget, dropping those drawn longest ago first.
function trim() {
  if (bytes <= MAX_BYTES) return;
  const order = [...rasters.keys()].sort((a, b) => (lastDrawn.get(a) ?? -1) - (lastDrawn.get(b) ?? -1));
  for (const name of order) {
    if (bytes <= MAX_BYTES * 0.75 || (lastDrawn.get(name) ?? -1) >= paintCount - 2) break;
    drop(name);
  }
}
function drop(name) {
  for (const r of rasters.get(name) || []) {
    if (!r) continue;
    bytes -= r.width * r.height * 4;
    r.close?.();
  }
  rasters.delete(name);
}

// A new scale (a resize, another screen density): every bitmap is made again as it is drawn.
export function setPixelScale(k) {
  if (k === pixelScale) return;
  for (const name of [...rasters.keys()]) drop(name);
  pixelScale = k;
}
