// The canvas fills the whole window at the screen's own pixel density. The game's 600 x 800
// screen is as large as the safe area allows: as wide as a phone held upright, and low in it,
// so that its bottom row is within thumb reach. The space left over shows the screen's
// backdrop (see draw.js) and holds the page's own controls; a tap there acts as on the game's
// nearest edge.
import { H, Module, W, run } from './shared.js';

// Two canvases: the window's, under everything, holds the screen's backdrop (painted again only
// when the backdrop or the layout changes) and takes the input; the game's layer over it,
// exactly as large as the game is drawn, holds what moves. A busy frame then clears and paints
// the layer's sprites alone, and the browser commits a canvas of the game's size, not the
// window's.
export const canvas = document.getElementById('game');
export const ctx = canvas.getContext('2d', { alpha: false });
export const layer = document.createElement('canvas');
layer.id = 'layer';
canvas.after(layer);
export const lctx = layer.getContext('2d');
export const stage = document.getElementById('stage');

// Smallest sizes, in CSS px: a touch target and a text a person reads.
export const MIN_TARGET = 44;
export const MIN_TEXT = 12;
// Where the game sits in the height left over: 0 at the top, 1 at the bottom.
const LOW = 0.75;

export const view = {
  dpr: 1, scale: 1, offX: 0, offY: 0, width: 1, height: 1,
  ui: 1, // the overlays' scale: never so small that their text or buttons shrink below reach
  safe: { top: 0, right: 0, bottom: 0, left: 0 },
  turn: false, // a phone on its side: the page asks to turn it
};

const listeners = [];
export function onLayout(fn) {
  listeners.push(fn);
}

// The safe-area insets as the browser computes them (a notch, the home indicator).
const probe = document.createElement('div');
probe.style.cssText = 'position:fixed;visibility:hidden;pointer-events:none;left:0;top:0;' +
  'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
document.body.appendChild(probe);
function insets() {
  const s = getComputedStyle(probe);
  return { top: parseFloat(s.paddingTop) || 0, right: parseFloat(s.paddingRight) || 0,
    bottom: parseFloat(s.paddingBottom) || 0, left: parseFloat(s.paddingLeft) || 0 };
}

const coarse = matchMedia('(pointer: coarse)');

export function layout() {
  const v = view;
  v.dpr = window.devicePixelRatio || 1;
  v.width = window.innerWidth;
  v.height = window.innerHeight;
  v.safe = insets();
  canvas.width = Math.max(1, Math.round(v.width * v.dpr));
  canvas.height = Math.max(1, Math.round(v.height * v.dpr));
  canvas.style.width = v.width + 'px';
  canvas.style.height = v.height + 'px';
  const aw = Math.max(1, v.width - v.safe.left - v.safe.right);
  const ah = Math.max(1, v.height - v.safe.top - v.safe.bottom);
  v.scale = Math.min(aw / W, ah / H);
  // On whole device pixels, so that the layer's bitmaps are copied rather than resampled.
  v.offX = Math.round((v.safe.left + (aw - W * v.scale) / 2) * v.dpr) / v.dpr;
  v.offY = Math.round((v.safe.top + (ah - H * v.scale) * LOW) * v.dpr) / v.dpr;
  layer.width = Math.max(1, Math.round(W * v.scale * v.dpr));
  layer.height = Math.max(1, Math.round(H * v.scale * v.dpr));
  layer.style.left = v.offX + 'px';
  layer.style.top = v.offY + 'px';
  layer.style.width = layer.width / v.dpr + 'px';
  layer.style.height = layer.height / v.dpr + 'px';
  // A phone on its side would show the game a third of its size.
  v.turn = coarse.matches && v.width > v.height && v.height < 560;
  document.body.classList.toggle('turn', v.turn);
  // The overlays are laid out in the game's pixels, but never drawn so small that a 360 px
  // phone's body text falls under 16 CSS px, nor wider than the window.
  v.ui = Math.max(v.scale, Math.min(0.8, (v.width - 8) / 450));
  stage.style.width = `${v.width / v.ui}px`;
  stage.style.height = `${v.height / v.ui}px`;
  stage.style.transform = `scale(${v.ui})`;
  stage.style.setProperty('--game-top', `${v.offY / v.ui}px`);
  stage.style.setProperty('--game-bottom', `${(v.height - v.offY - H * v.scale) / v.ui}px`);
  for (const fn of listeners) fn(v);
  if (run.running) Module._web_invalidate();
}

// The game point under a page position (CSS px); the space around the game is its nearest
// edge.
export function toGame(clientX, clientY) {
  const x = (clientX - view.offX) / view.scale;
  const y = (clientY - view.offY) / view.scale;
  return [Math.min(W - 0.5, Math.max(0, x)), Math.min(H - 0.5, Math.max(0, y))];
}

// The page position (CSS px) of a game point.
export function toPage(x, y) {
  return [view.offX + x * view.scale, view.offY + y * view.scale];
}

window.addEventListener('resize', layout);
window.visualViewport?.addEventListener('resize', layout);
matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener?.('change', layout);
