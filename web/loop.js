// The frame loop: the browser's animation frames; the game counts its own frames. A hidden
// page, and a page the player paused, run none.
import { Module, run, timing } from './shared.js';

// While frames keep changing the canvas the loop follows the display's refreshes; after a
// run of frames that changed nothing (an idle menu) it sleeps until the game's next frame is
// due, so the browser is not woken to draw a page that stands still.
const QUIET_FRAMES = 10;
let quiet = 0;
let waiting = false; // a wake-up is already asked for
let sleeper = 0; // the timer of a sleeping loop
function schedule(due) {
  if (due < 0) quiet = 0;
  else ++quiet;
  waiting = true;
  if (quiet > QUIET_FRAMES && !document.hidden) {
    sleeper = setTimeout(() => {
      sleeper = 0;
      tick(performance.now());
    }, due);
  } else {
    requestAnimationFrame(tick);
  }
}

// A tap or key wakes a sleeping loop at the next display frame: the game answers it at once
// rather than when its next frame would have been due.
export function wake() {
  quiet = 0;
  if (!sleeper) return;
  clearTimeout(sleeper);
  sleeper = 0;
  requestAnimationFrame(tick);
}

function tick(now) {
  waiting = false;
  if (run.busy || document.hidden || run.paused || run.failed) {
    // Held: woken again by the page coming back or the pause ending.
    if (run.busy) {
      waiting = true;
      requestAnimationFrame(tick);
    }
    return;
  }
  run.busy = true;
  const t0 = performance.now();
  Promise.resolve(Module.ccall('web_frame', 'number', ['number'], [now], { async: true }))
    .then((due) => {
      // Every frame counts, the slow ones too: they are what a player feels.
      if (timing.frameScript.length < 100000) timing.frameScript.push(performance.now() - t0);
      run.busy = false;
      schedule(due);
    });
}

export function startLoop() {
  waiting = true;
  requestAnimationFrame(tick);
}

// After a hidden page or a pause: the time away is not owed as frames.
export function resumeLoop() {
  if (!run.running) return;
  Module._web_resume();
  if (!waiting) startLoop();
}

document.addEventListener('visibilitychange', () => {
  if (!document.hidden && !run.paused) resumeLoop();
});
