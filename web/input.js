// Input: pointer events (touch, pen and mouse alike) and the game's three keys. A touch
// carries its smallest target side, so the game can move a touch on nothing onto the nearest
// control within a fingertip's reach.
import { Module, run } from './shared.js';
import { MIN_TARGET, canvas, toGame, view } from './layout.js';
import { startAudio } from './sound.js';
import { wake } from './loop.js';

function target(e) {
  return e.pointerType === 'mouse' ? 0 : MIN_TARGET / view.scale;
}

let activePointer = null;
let activeTarget = 0;
canvas.addEventListener('pointerdown', (e) => {
  e.preventDefault();
  startAudio();
  if (!run.running || run.modalOpen || run.paused || activePointer !== null) return;
  if (e.pointerType === 'mouse' && e.button !== 0) return;
  activePointer = e.pointerId;
  activeTarget = target(e);
  canvas.setPointerCapture?.(e.pointerId);
  Module._web_pointer(1, ...toGame(e.clientX, e.clientY), activeTarget);
  wake();
});
canvas.addEventListener('pointermove', (e) => {
  if (!run.running || run.modalOpen) return;
  if (activePointer !== null && e.pointerId !== activePointer) return;
  Module._web_pointer(0, ...toGame(e.clientX, e.clientY), activeTarget);
});
const up = (e) => {
  if (e.pointerId !== activePointer) return;
  activePointer = null;
  if (run.running) Module._web_pointer(2, ...toGame(e.clientX, e.clientY), activeTarget);
};
canvas.addEventListener('pointerup', up);
canvas.addEventListener('pointercancel', up);
canvas.addEventListener('contextmenu', (e) => e.preventDefault());

const KEYS = { '1': 0, ArrowUp: 1, ArrowDown: 2 };
function onKey(e, down) {
  startAudio();
  if (!run.running || run.modalOpen || !(e.key in KEYS)) return;
  e.preventDefault();
  if (!e.repeat) Module._web_key(KEYS[e.key], down ? 1 : 0);
  wake();
}
window.addEventListener('keydown', (e) => onKey(e, true));
window.addEventListener('keyup', (e) => onKey(e, false));
