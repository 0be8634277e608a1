// Painting: the game hands over a frame's drawing as a list of operations; only the part of
// the canvas where the list differs from the one shown is painted again, so a small change
// (the rising hint, a ticking number) does not repaint a whole phone-sized canvas. The
// screen's backdrop is mirrored into the space around the game, so that it reaches every edge.
import { FONT, H, W, timing } from './shared.js';
import { MIN_TEXT, canvas, ctx, onLayout, view } from './layout.js';
import { allIn, dropRasters, misses, raster } from './images.js';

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
  dropRasters();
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

// Where the new list differs from the shown one: the boxes of the operations that changed
// in place, or (when operations came or went) of the stretch between the common start and
// the common end. Elsewhere both lists paint the same operations in the same order.
// null when so much changed that the whole frame is painted anyway (a busy outbreak).
const MAX_CHANGED = 48;
function same(prev, next, i, j) {
  if (!sameOp(prev[i], next[j])) return false;
  next[j].box = prev[i].box;
  next[j].fit = prev[i].fit;
  return true;
}
function changedBoxes(prev, next) {
  const changed = [];
  if (prev.length === next.length) {
    for (let i = 0; i < next.length; ++i) {
      if (same(prev, next, i, i)) continue;
      changed.push(prev[i], next[i]);
      if (changed.length > MAX_CHANGED) return null;
    }
  } else {
    let head = 0;
    while (head < prev.length && head < next.length && same(prev, next, head, head)) ++head;
    let tail = 0;
    while (tail < prev.length - head && tail < next.length - head &&
           same(prev, next, prev.length - 1 - tail, next.length - 1 - tail)) ++tail;
    if (prev.length + next.length - 2 * (head + tail) > MAX_CHANGED) return null;
    changed.push(...prev.slice(head, prev.length - tail), ...next.slice(head, next.length - tail));
  }
  return changed.map(opBox);
}

// Logical boxes to whole canvas pixels inside the screen, so the clip has no soft edges.
function toDevice(box) {
  const k = view.scale * view.dpr;
  const x0 = Math.max(0, box[0]);
  const y0 = Math.max(0, box[1]);
  const x1 = Math.min(W, box[2]);
  const y1 = Math.min(H, box[3]);
  if (x1 <= x0 || y1 <= y0) return null;
  const ox = view.offX * view.dpr, oy = view.offY * view.dpr;
  return [Math.floor(x0 * k + ox), Math.floor(y0 * k + oy), Math.ceil(x1 * k + ox), Math.ceil(y1 * k + oy)];
}

function drawImageOp(op, x, y, flipX, flipY) {
  const w = op[4], h = op[5], angle = op[7];
  const k = view.scale * view.dpr;
  const r = raster(op[1], Math.max(1, Math.round(w * k)), Math.max(1, Math.round(h * k)));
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

// The screen's backdrop is its leading image when that covers the whole screen.
function backdrop() {
  const op = ops[0];
  return op && op[0] === IMAGE && op[4] >= W && op[5] >= H && op[7] === 0 && op[6] >= 1 ? op : null;
}

// The space around the game: the backdrop mirrored at each edge it has room at, so that its
// colours run on without a seam. Painted again only when the backdrop or the layout changes:
// a busy outbreak repaints the game's part of the canvas alone.
let surround = null; // the backdrop operation the space shows, '' for none
function paintSurround() {
  const now = backdrop();
  const key = now ? now.slice(0, 10).join(',') : '';
  if (surround === key) return;
  surround = key;
  const missed = misses.count;
  const k = view.scale * view.dpr;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.fillStyle = SCREEN_CLEAR;
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  const b = backdrop();
  if (!b) return;
  const ox = view.offX * view.dpr, oy = view.offY * view.dpr;
  const gw = W * k, gh = H * k;
  const mirror = (sx, sy, tx, ty) => {
    ctx.setTransform(k * sx, 0, 0, k * sy, ox + tx, oy + ty);
    drawImageOp(b, b[2], b[3], b[8], b[9]);
  };
  if (oy > 0) mirror(1, -1, 0, 0); // above: flipped about the top edge
  if (canvas.height - oy - gh > 0) mirror(1, -1, 0, 2 * gh); // below
  if (ox > 0) mirror(-1, 1, 0, 0);
  if (canvas.width - ox - gw > 0) mirror(-1, 1, 2 * gw, 0);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  if (misses.count > missed) surround = null; // its image is not in yet: again next time
}

export function paintAll() {
  paintSurround();
  const k = view.scale * view.dpr;
  ctx.setTransform(k, 0, 0, k, view.offX * view.dpr, view.offY * view.dpr);
  ctx.fillStyle = SCREEN_CLEAR;
  ctx.fillRect(0, 0, W, H);
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, 0, W, H);
  ctx.clip();
  for (const op of ops) paintOp(op);
  ctx.restore();
  timing.paintedShare = 1;
}

// Paints only the given logical boxes; false when a whole repaint is the better deal.
function paintBoxes(boxes) {
  let rects = boxes.map(toDevice).filter((r) => r);
  if (!rects.length) return true;
  const k = view.scale * view.dpr;
  const screenArea = W * H * k * k;
  let area = 0;
  for (const r of rects) area += (r[2] - r[0]) * (r[3] - r[1]);
  if (area > screenArea * FULL_SHARE) return false;
  if (rects.length > 24) {
    const u = [Infinity, Infinity, -Infinity, -Infinity];
    for (const r of rects) {
      u[0] = Math.min(u[0], r[0]); u[1] = Math.min(u[1], r[1]);
      u[2] = Math.max(u[2], r[2]); u[3] = Math.max(u[3], r[3]);
    }
    rects = [u];
    area = (u[2] - u[0]) * (u[3] - u[1]);
    if (area > screenArea * FULL_SHARE) return false;
  }
  const ox = view.offX * view.dpr, oy = view.offY * view.dpr;
  // The same rectangles in logical pixels, to pick the operations that reach them.
  const logical = rects.map((r) => [(r[0] - ox) / k, (r[1] - oy) / k, (r[2] - ox) / k, (r[3] - oy) / k]);
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.beginPath();
  for (const r of rects) ctx.rect(r[0], r[1], r[2] - r[0], r[3] - r[1]);
  ctx.clip();
  ctx.setTransform(k, 0, 0, k, ox, oy);
  ctx.fillStyle = SCREEN_CLEAR;
  ctx.fillRect(0, 0, W, H);
  for (const op of ops) {
    const b = opBox(op);
    if (logical.some((r) => overlaps(r, b))) paintOp(op);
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
    let whole = repaintAll;
    if (!whole) {
      const boxes = changedBoxes(shownOps, ops);
      whole = !boxes || !paintBoxes(boxes);
    }
    if (whole) paintAll();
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
  const grab = () => ctx.getImageData(0, 0, canvas.width, canvas.height).data;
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
