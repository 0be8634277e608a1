// Painting: the game hands over a frame's drawing as a list of operations; only the part of
// the game's layer where the list differs from the one shown is painted again, so a small
// change (the rising hint, a ticking number) does not repaint a whole phone-sized canvas. The
// screen's backdrop lies on the window's canvas under the layer, mirrored into the space
// around the game so that it reaches every edge; it is painted when it changes, not per frame.
import { FONT, H, W, timing } from './shared.js';
import { MIN_TEXT, canvas, ctx as back, layer, lctx as ctx, onLayout, view } from './layout.js';
import { allIn, framePainted, images, misses, raster, setPixelScale } from './images.js';

const SCREEN_CLEAR = 'rgb(236,244,238)';
const IMAGE = 0;
const TEXT = 1;
const RECT = 2;
const PARTICLE = 3;
const RING = 4; // the page's own pressed look, over the game
const FULL_SHARE = 0.4; // above this share of the screen a whole repaint is as cheap

let ops = [];
let shownOps = [];
let repaintAll = true; // nothing shown yet, a resize, or an image that was missing
let fontLoaded = false;
const hooks = { firstFrame: () => {}, invalidate: () => {} };

export function onFirstFrame(fn) {
  hooks.firstFrame = fn;
}
export function onInvalidate(fn) {
  hooks.invalidate = fn;
}

export function fontIn() {
  fontLoaded = true;
  metrics.clear();
  repaintAll = true;
}

onLayout(() => {
  surround = null;
  setPixelScale(layer.width / W);
  for (const op of shownOps) op.box = op.fit = undefined;
  repaintAll = true;
});

// --- Particle shapes, tinted once per colour. ---

const shapes = [];
const tinted = new Map();

function tintedShape(shape, r, g, b) {
  const key = `${shape}:${r},${g},${b}`;
  let c = tinted.get(key);
  if (c) return c;
  const s = shapes[shape];
  if (!s) return null;
  c = document.createElement('canvas');
  c.width = s.width;
  c.height = s.height;
  const cx = c.getContext('2d');
  const data = cx.createImageData(s.width, s.height);
  for (let i = 0; i < s.alpha.length; ++i) {
    data.data[i * 4] = r;
    data.data[i * 4 + 1] = g;
    data.data[i * 4 + 2] = b;
    data.data[i * 4 + 3] = Math.round(s.alpha[i] * 255);
  }
  cx.putImageData(data, 0, 0);
  tinted.set(key, c);
  createImageBitmap(c).then((b) => tinted.set(key, b), () => {});
  return c;
}

// --- Text: the line's top is at y, its baseline one ascent below. ---

const metrics = new Map();
function fontMetrics(size) {
  let m = metrics.get(size);
  if (m) return m;
  ctx.font = `${size}px ${FONT}`;
  const t = ctx.measureText('Hg');
  const ascent = t.fontBoundingBoxAscent ?? size * 0.9;
  const descent = t.fontBoundingBoxDescent ?? size * 0.25;
  m = { ascent, skip: ascent + descent };
  metrics.set(size, m);
  return m;
}

function widest(lines, size) {
  ctx.font = `${size}px ${FONT}`;
  let width = 0;
  for (const line of lines) width = Math.max(width, ctx.measureText(line).width);
  return width;
}

// A text the screen would show under MIN_TEXT CSS px is drawn at that size, grown about its
// middle (so that centred captions stay centred) and a little narrower than its height would
// make it, so that neighbouring labels do not run into each other: the rules' layout stays.
const WIDEN = 1.2;
function textFit(op) {
  if (op.fit) return op.fit;
  const size = op[2], x = op[6], y = op[7];
  const lines = op[1].split('\n').map((l) => l.replace(/\r$/, ''));
  const want = Math.ceil(MIN_TEXT / view.scale);
  let fit;
  if (size >= want) {
    fit = { size, x, y, lines, maxW: undefined };
  } else {
    const m0 = fontMetrics(size), m1 = fontMetrics(want);
    const w0 = widest(lines, size);
    const w1 = Math.min(widest(lines, want), w0 * WIDEN);
    const left = Math.min(Math.max(1, x - (w1 - w0) / 2), W - 1 - w1);
    fit = { size: want, x: Math.max(1, left), y: y - (m1.skip - m0.skip) * lines.length / 2, lines, maxW: w1 };
  }
  op.fit = fit;
  return fit;
}

// --- The pressed look: a ring that fades where a press was taken. ---

let ring = null; // { x, y, until }
const RING_MS = 220;
export function pressed(x, y) {
  ring = { x, y, at: performance.now() };
  setTimeout(() => hooks.invalidate(), RING_MS + 20);
}

// --- Operations. ---

function sameOp(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// The logical box an operation may touch, with a margin for antialiasing and glyph overhang;
// worked out once per operation and handed on to its unchanged twin of the next frame.
function opBox(op) {
  if (!op.box) op.box = measureBox(op);
  return op.box;
}
function measureBox(op) {
  // Indexed reads rather than destructuring: this runs for many operations a frame.
  switch (op[0]) {
    case IMAGE: {
      const x = op[2], y = op[3], w = op[4], h = op[5];
      const a = (op[7] * Math.PI) / 180;
      const c = Math.abs(Math.cos(a));
      const sn = Math.abs(Math.sin(a));
      const hw = (w * c + h * sn) / 2 + 1;
      const hh = (w * sn + h * c) / 2 + 1;
      return [x - hw, y - hh, x + hw, y + hh];
    }
    case TEXT: {
      const f = textFit(op);
      const width = f.maxW ?? widest(f.lines, f.size);
      const pad = f.size * 0.3;
      return [f.x - pad, f.y - pad, f.x + width + pad, f.y + f.lines.length * fontMetrics(f.size).skip + pad];
    }
    case RECT: {
      const x = op[1], y = op[2];
      return [x - 1, y - 1, x + Math.max(op[3], 0) + 1, y + Math.max(op[4], 0) + 1];
    }
    case RING: {
      const r = op[3] + 3;
      return [op[1] - r, op[2] - r, op[1] + r, op[2] + r];
    }
    default: {
      const x = op[2], y = op[3], hw = op[4] / 2 + 1, hh = op[5] / 2 + 1;
      return [x - hw, y - hh, x + hw, y + hh];
    }
  }
}

// Where the new list differs from the shown one: the boxes of the operations that came, went
// or changed, found by walking both lists side by side (a short look ahead tells an
// operation that came or went from one that changed). The operations both lists share keep
// their order, so elsewhere both paint the same operations in the same order. null when so
// much changed that the whole layer is painted anyway.
const MAX_CHANGED = 160;
const LOOK_AHEAD = 12;
function same(prev, next, i, j) {
  if (!sameOp(prev[i], next[j])) return false;
  next[j].box = prev[i].box;
  next[j].fit = prev[i].fit;
  return true;
}
function changedBoxes(prev, next, from) {
  const changed = [];
  let i = from, j = from;
  while (i < prev.length && j < next.length) {
    if (same(prev, next, i, j)) {
      ++i;
      ++j;
      continue;
    }
    let came = 0, went = 0;
    for (let d = 1; d <= LOOK_AHEAD && !came && !went; ++d) {
      if (j + d < next.length && same(prev, next, i, j + d)) came = d;
      else if (i + d < prev.length && same(prev, next, i + d, j)) went = d;
    }
    if (came) for (const end = j + came; j < end;) changed.push(next[j++]);
    else if (went) for (const end = i + went; i < end;) changed.push(prev[i++]);
    else changed.push(prev[i++], next[j++]);
    if (changed.length > MAX_CHANGED) return null;
  }
  while (i < prev.length) changed.push(prev[i++]);
  while (j < next.length) changed.push(next[j++]);
  if (changed.length > MAX_CHANGED) return null;
  return changed.map(opBox);
}

// Logical boxes to whole pixels of the layer, so the clip has no soft edges.
function toDevice(box) {
  const kx = layer.width / W, ky = layer.height / H;
  const x0 = Math.max(0, box[0]);
  const y0 = Math.max(0, box[1]);
  const x1 = Math.min(W, box[2]);
  const y1 = Math.min(H, box[3]);
  if (x1 <= x0 || y1 <= y0) return null;
  return [Math.floor(x0 * kx), Math.floor(y0 * ky), Math.ceil(x1 * kx), Math.ceil(y1 * ky)];
}

function drawImageOp(op, x, y, flipX, flipY) {
  const w = op[4], h = op[5], angle = op[7];
  const r = raster(op[1], w, h);
  if (!r) return;
  ctx.globalAlpha = op[6];
  if (angle === 0 && !flipX && !flipY) {
    ctx.drawImage(r, x - w / 2, y - h / 2, w, h);
  } else {
    ctx.save();
    ctx.translate(x, y);
    ctx.rotate(-angle * Math.PI / 180); // the game turns counterclockwise
    ctx.scale(flipX ? -1 : 1, flipY ? -1 : 1);
    ctx.drawImage(r, -w / 2, -h / 2, w, h);
    ctx.restore();
  }
  ctx.globalAlpha = 1;
}

function paintOp(op) {
  switch (op[0]) {
    case IMAGE:
      drawImageOp(op, op[2], op[3], op[8], op[9]);
      return;
    case TEXT: {
      // Line breaks start a new line under the first; blanks are kept as they stand.
      const f = textFit(op);
      const m = fontMetrics(f.size);
      ctx.font = `${f.size}px ${FONT}`;
      ctx.textBaseline = 'alphabetic';
      ctx.fillStyle = `rgb(${op[3]},${op[4]},${op[5]})`;
      for (let i = 0; i < f.lines.length; ++i)
        if (f.lines[i]) ctx.fillText(f.lines[i], f.x, f.y + i * m.skip + m.ascent, f.maxW);
      return;
    }
    case RECT: {
      ctx.fillStyle = `rgb(${op[5]},${op[6]},${op[7]})`;
      // At least one screen pixel, so thin borders never vanish.
      const min = 1 / (view.scale * view.dpr);
      ctx.fillRect(op[1], op[2], Math.max(op[3], min), Math.max(op[4], min));
      return;
    }
    case RING: {
      ctx.globalAlpha = op[4];
      ctx.strokeStyle = 'rgb(255,255,255)';
      ctx.lineWidth = 4;
      ctx.beginPath();
      ctx.arc(op[1], op[2], op[3], 0, Math.PI * 2);
      ctx.stroke();
      ctx.strokeStyle = 'rgb(46,125,91)';
      ctx.lineWidth = 2;
      ctx.stroke();
      ctx.globalAlpha = 1;
      return;
    }
    default: {
      const t = tintedShape(op[1], op[7], op[8], op[9]);
      if (!t) return;
      const w = op[4], h = op[5];
      ctx.globalAlpha = op[6];
      ctx.drawImage(t, op[2] - w / 2, op[3] - h / 2, w, h);
      ctx.globalAlpha = 1;
    }
  }
}

function overlaps(a, b) {
  return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

function backKey() {
  const b = backdrop();
  return b ? b.slice(0, 10).join(',') : '';
}

// The screen's backdrop is its leading image when that covers the whole screen (the
// outbreak's ground fades in as the corpses fall: it may be see-through).
function backdrop(list = ops) {
  const op = list[0];
  return op && op[0] === IMAGE && op[4] >= W && op[5] >= H && op[7] === 0 ? op : null;
}

// The window's canvas: the backdrop where the game is and mirrored at each edge it has room
// at, so that its colours run on without a seam. Painted again only when the backdrop or the
// layout changes: a busy outbreak repaints the game's layer alone.
let surround = null; // the backdrop operation the window's canvas shows, '' for none
let backPic = { key: '', pic: null };
function paintBack() {
  const b = backdrop();
  const key = backKey();
  if (surround === key) return false;
  surround = key;
  ++timing.backPaints;
  back.setTransform(1, 0, 0, 1, 0, 0);
  back.globalAlpha = 1;
  back.fillStyle = SCREEN_CLEAR;
  back.fillRect(0, 0, canvas.width, canvas.height);
  if (!b) return true;
  const img = images.get(b[1]);
  if (!img) {
    raster(b[1], b[4], b[5]); // counts the miss and asks for it
    surround = null; // its image is not in yet: again next time
    return true;
  }
  // Rasterised once at the game's size (kept while the backdrop stands, as a fading one is
  // painted again at each step), then copied five times.
  const gw = layer.width, gh = layer.height;
  const bw = Math.round(b[4] * gw / W), bh = Math.round(b[5] * gh / H);
  const picKey = `${b[1]}@${bw}x${bh}`;
  if (backPic.key !== picKey) {
    const c = document.createElement('canvas');
    c.width = bw;
    c.height = bh;
    c.getContext('2d').drawImage(img, 0, 0, bw, bh);
    backPic = { key: picKey, pic: c };
    createImageBitmap(c).then((bm) => { if (backPic.pic === c) backPic.pic = bm; }, () => {});
  }
  const pic = backPic.pic;
  back.globalAlpha = b[6];
  const ox = view.offX * view.dpr, oy = view.offY * view.dpr;
  const place = (sx, sy, tx, ty) => {
    // The backdrop's own flips, then the mirror about the edge.
    const fx = b[8] ? -1 : 1, fy = b[9] ? -1 : 1;
    const cx = b[2] * gw / W, cy = b[3] * gh / H;
    back.setTransform(sx * fx, 0, 0, sy * fy, ox + tx + sx * cx, oy + ty + sy * cy);
    back.drawImage(pic, -bw / 2, -bh / 2);
  };
  place(1, 1, 0, 0);
  if (oy > 0) place(1, -1, 0, 0); // above: flipped about the top edge
  if (canvas.height - oy - gh > 0) place(1, -1, 0, 2 * gh); // below
  if (ox > 0) place(-1, 1, 0, 0);
  if (canvas.width - ox - gw > 0) place(-1, 1, 2 * gw, 0);
  back.setTransform(1, 0, 0, 1, 0, 0);
  back.globalAlpha = 1;
  return true;
}

// The layer's transform: logical pixels to the layer's.
function toLayer() {
  ctx.setTransform(layer.width / W, 0, 0, layer.height / H, 0, 0);
}
// Where the layer's painting starts: after the backdrop, which lies under it.
function firstOp() {
  return backdrop() ? 1 : 0;
}
// A part of the layer made ready for painting: see-through over a backdrop, the screen's
// plain colour where there is none.
function clearLayer(x, y, w, h) {
  if (backdrop()) {
    ctx.clearRect(x, y, w, h);
  } else {
    ctx.fillStyle = SCREEN_CLEAR;
    ctx.fillRect(x, y, w, h);
  }
}

export function paintAll() {
  paintBack();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  clearLayer(0, 0, layer.width, layer.height);
  toLayer();
  for (let i = firstOp(); i < ops.length; ++i) paintOp(ops[i]);
  timing.paintedShare = 1;
}

// Paints only the given logical boxes; false when a whole repaint is the better deal.
function paintBoxes(boxes) {
  let rects = boxes.map(toDevice).filter((r) => r);
  if (!rects.length) return true;
  const kx = layer.width / W, ky = layer.height / H;
  const screenArea = layer.width * layer.height;
  let area = 0;
  for (const r of rects) area += (r[2] - r[0]) * (r[3] - r[1]);
  if (area > screenArea * FULL_SHARE) return false;
  if (rects.length > MAX_CHANGED) {
    const u = [Infinity, Infinity, -Infinity, -Infinity];
    for (const r of rects) {
      u[0] = Math.min(u[0], r[0]); u[1] = Math.min(u[1], r[1]);
      u[2] = Math.max(u[2], r[2]); u[3] = Math.max(u[3], r[3]);
    }
    rects = [u];
    area = (u[2] - u[0]) * (u[3] - u[1]);
    if (area > screenArea * FULL_SHARE) return false;
  }
  // The same rectangles in logical pixels, to pick the operations that reach them.
  const logical = rects.map((r) => [r[0] / kx, r[1] / ky, r[2] / kx, r[3] / ky]);
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.beginPath();
  for (const r of rects) ctx.rect(r[0], r[1], r[2] - r[0], r[3] - r[1]);
  ctx.clip();
  for (const r of rects) clearLayer(r[0], r[1], r[2] - r[0], r[3] - r[1]);
  toLayer();
  for (let i = firstOp(); i < ops.length; ++i) {
    const b = opBox(ops[i]);
    for (const r of logical) {
      if (overlaps(r, b)) {
        paintOp(ops[i]);
        break;
      }
    }
  }
  ctx.restore();
  timing.paintedShare = area / screenArea;
  return true;
}

// --- What the game calls for its drawing. ---

export const drawing = {
  begin(all) {
    ops = [];
    if (all) repaintAll = true;
  },
  end() {
    misses.count = 0;
    if (ring) {
      const t = (performance.now() - ring.at) / RING_MS;
      if (t < 1) ops.push([RING, ring.x, ring.y, 14 + 18 * t, 0.8 * (1 - t)]);
      else ring = null;
    }
    if (!timing.firstFrame && !allIn(ops.filter((op) => op[0] === IMAGE).map((op) => op[1]))) {
      // Until the first frame can be whole, painting parts of it only spends the time its
      // images need to come in.
      shownOps = ops;
      repaintAll = true;
      return;
    }
    // The backdrop is the window's canvas's: the layer is painted again where its own
    // operations changed, and whole only when a backdrop comes or goes.
    paintBack();
    const under = !!backdrop();
    let whole = repaintAll || under !== !!backdrop(shownOps);
    if (!whole) {
      const boxes = changedBoxes(shownOps, ops, under ? 1 : 0);
      whole = !boxes || !paintBoxes(boxes);
    }
    if (whole) {
      paintAll();
      ++timing.wholePaints;
    }
    shownOps = ops;
    // A missing image is painted where it belongs once it is in: the whole frame, as any
    // part of the screen may be waiting on one.
    repaintAll = misses.count > 0;
    if (!timing.firstFrame && whole && misses.count === 0 && fontLoaded) {
      timing.firstFrame = performance.now();
      // What the first frame did not need waits until it is on screen.
      setTimeout(hooks.firstFrame, 0);
    }
    ++timing.paints;
    framePainted();
  },
  image(name, x, y, w, h, alpha, angle, flipX, flipY) {
    ops.push([IMAGE, name, x, y, w, h, alpha, angle, flipX, flipY]);
  },
  text(text, size, r, g, b, x, y) {
    if (text) ops.push([TEXT, text, size, r, g, b, x, y]);
  },
  rect(x, y, w, h, r, g, b) {
    ops.push([RECT, x, y, w, h, r, g, b]);
  },
  particle(shape, x, y, w, h, alpha, r, g, b) {
    ops.push([PARTICLE, shape, x, y, w, h, alpha, r, g, b]);
  },
  shape(shape, w, h, alpha) {
    shapes[shape] = { width: w, height: h, alpha: new Float32Array(alpha) };
  },
  pressed,
};

// The texts the last frame drew, at the CSS px size the screen shows them (for the tests).
export function shownTexts() {
  return shownOps.filter((op) => op[0] === TEXT).map((op) => ({ text: op[1], css: textFit(op).size * view.scale }));
}

// Paints the frame shown again from scratch and counts the canvas pixels that differ: what
// the painting of changed parts leaves on screen must be the whole picture.
export function repaintDiffers() {
  const grab = () => ctx.getImageData(0, 0, layer.width, layer.height).data;
  const paintedShare = timing.paintedShare;
  const before = grab();
  paintAll();
  const after = grab();
  // Blending the same pixels under another clip may round a channel by one; a stale or
  // missing part differs by far more.
  let differ = 0;
  let rounded = 0;
  for (let i = 0; i < before.length; i += 4) {
    const most = Math.max(Math.abs(before[i] - after[i]), Math.abs(before[i + 1] - after[i + 1]),
      Math.abs(before[i + 2] - after[i + 2]));
    if (most > 2) ++differ;
    else if (most > 0) ++rounded;
  }
  return { differ, rounded, paintedShare };
}
