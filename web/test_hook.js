// The test hook, only with ?test=1: the state, scenario runs, the timings and where the game
// is drawn on the page. It reads; every press in a test is a real tap or click.
import { Module, run, timing, whenIdle } from './shared.js';
import { MIN_TARGET, toGame, toPage, view } from './layout.js';
import { repaintDiffers, shownTexts } from './draw.js';

export function exposeTestHook(board) {
  window.virusTest = {
    // The state now, also while a frame waits on a dialog (a call that does not wait itself
    // may run then; ccall would take the waiting frame's promise for its own).
    dump() {
      return JSON.parse(Module.UTF8ToString(Module._web_test_dump()));
    },
    // The recording so far (with ?record=1), or an empty text.
    recording() {
      return Module.UTF8ToString(Module._web_recording());
    },
    // A save inside the scenario waits on the browser's storage, so the run may finish later.
    run(text) {
      return whenIdle().then(() => {
        run.busy = true;
        return Promise.resolve(Module.ccall('web_test_run', 'string', ['string'], [String(text)], { async: true }));
      }).then((reply) => {
        run.busy = false;
        const out = JSON.parse(reply);
        if (out && out.error) throw new Error(out.error);
        return out;
      }, (err) => {
        run.busy = false;
        throw err;
      });
    },
    timing,
    // The page position (CSS px) of a game point, and the scale the game is drawn at.
    toPage,
    view: () => ({ ...view, safe: { ...view.safe } }),
    texts: shownTexts,
    // Where a touch at page position (px, py) lands in the game, as the page's input sends it.
    touch(px, py, mouse = false) {
      const [x, y] = toGame(px, py);
      return JSON.parse(Module.UTF8ToString(Module._web_test_touch(x, y, mouse ? 0 : MIN_TARGET / view.scale)));
    },
    board: {
      online: () => board().online(),
      queued: () => board().queued(),
      tag: () => board().tag(),
      forgotten: () => board().forgotten(),
      retry: () => board().retry(),
    },
    repaintDiffers,
  };
}
