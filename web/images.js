// The packed SVGs, decoded once and rasterised at the size they are drawn.
import { Module, run } from './shared.js';

export const images = new Map(); // name -> HTMLImageElement (decoded)
const rasters = new Map(); // name@w x h -> canvas
const MAX_RASTERS = 800;

// Loaded on first use (loading all of them first would hold the first frame for seconds on
// a slow phone); the frame that missed one is painted again once it is in.
const loading = new Set();
const wanted = new Set(); // asked for by a painted frame before they were in
const broken = new Set(); // files that would not decode: not asked for again
export const misses = { count: 0 };

function loadImage(name) {
  if (images.has(name) || loading.has(name) || broken.has(name)) return;
  let bytes;
  try {
    bytes = Module.FS.readFile(`/assets/images/${name}.svg`);
  } catch (e) {
    return;
  }
  loading.add(name);
  const img = new Image();
  const done = () => {
    loading.delete(name);
    // A frame that missed images is painted again once all of them are in (not on each one,
    // nor for those loaded ahead).
    if (wanted.delete(name) && wanted.size === 0 && run.running) Module._web_invalidate();
  };
  img.onload = () => {
    images.set(name, img);
    done();
  };
  img.onerror = () => {
    broken.add(name);
    done();
  };
  img.src = URL.createObjectURL(new Blob([bytes], { type: 'image/svg+xml' }));
}

// Once the first frame is whole, the rest come in the background, a few at a time.
export function loadTheRest() {
  const names = Module.FS.readdir('/assets/images').filter((f) => f.endsWith('.svg'))
    .map((f) => f.slice(0, -4)).filter((n) => !images.has(n));
  const next = () => {
    if (loading.size < 4) for (let i = 0; i < 4 && names.length; ++i) loadImage(names.shift());
    if (names.length) setTimeout(next, 30);
  };
  next();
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

// The image at pw x ph device pixels, or null while it is not in yet.
export function raster(name, pw, ph) {
  const key = `${name}@${pw}x${ph}`;
  let r = rasters.get(key);
  if (r) return r;
  const img = images.get(name);
  if (!img) {
    wanted.add(name);
    loadImage(name);
    ++misses.count;
    return null;
  }
  if (rasters.size >= MAX_RASTERS) rasters.clear();
  r = document.createElement('canvas');
  r.width = pw;
  r.height = ph;
  r.getContext('2d').drawImage(img, 0, 0, pw, ph);
  rasters.set(key, r);
  return r;
}

export function dropRasters() {
  rasters.clear();
}
