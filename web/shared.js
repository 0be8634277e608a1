// What every part of the page shares: the game's screen size, the address's switches, the
// run state and the timings the tests and the bench read.
export const W = 600;
export const H = 800;
export const FONT = 'GameFont';
export const params = new URLSearchParams(location.search);
export const testMode = params.get('test') === '1';

export const Module = window.Module || {};
window.Module = Module;

export const run = {
  running: false, // the game's runtime is up
  failed: false, // the game refused to start
  busy: false, // a frame (or a dialog inside it) or a test run is in progress
  modalOpen: false,
  paused: false, // the player paused the outbreak with the page's control
};

export const timing = {
  start: performance.now(), firstFrame: 0, frameScript: [], paints: 0, paintedShare: 0,
  wholePaints: 0, backPaints: 0, // of the layer, and of the backdrop's canvas
  artIn: 0, // when the last of the art was in and checked
};

// Resolves when no frame, dialog or test run is in progress.
export function whenIdle() {
  return new Promise((resolve) => {
    const wait = () => (run.busy || run.modalOpen ? setTimeout(wait, 10) : resolve());
    wait();
  });
}
