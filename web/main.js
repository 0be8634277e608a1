// The page's side of the browser backend, put together: the game (virus.js, loaded once this
// module has set Module up) calls Module.page.*; the parts call the game's exported web_*
// functions. Each concern has its module: layout, images, draw, input, sound, dialogs,
// storage, the boards view, the loop, the device's settings and the test hook.
import { FONT, Module, params, run, testMode, timing } from './shared.js';
import { layout } from './layout.js';
import { fetchArt, fetchRest, prepare, prepareNow, restPack, setArt } from './images.js';
import { FIRST_ART } from './first_art.js';
import { drawing, fontIn, onFirstFrame, onInvalidate } from './draw.js';
import './input.js';
import { sound } from './sound.js';
import { closing, integer, message, toast, yesNo } from './dialogs.js';
import { flush, mountStorage, setState } from './storage.js';
import { leaderboard, setBoard } from './boards_view.js';
import { startLoop } from './loop.js';
import { exposeTestHook } from './test_hook.js';
import './controls.js';
import { setting, tipSeen, tipShown } from './device.js';

let board = null;

// Offline play after the first visit; registered once the game is on screen, so that the
// worker's own copy of the site does not compete with the first load.
function registerWorker() {
  if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register('sw.js').catch(() => {});
}

onInvalidate(() => {
  if (run.running) Module._web_invalidate();
});
onFirstFrame(() => {
  Module._web_prepare_sounds();
  // The rest of the art behind the first frame; the worker keeps its copy of the site once
  // all of it is in, from the browser's cache rather than the network again.
  fetchRest();
  // The outbreak's images, ahead (from the pack); every other screen's are decoded as it
  // opens (decoding all of them in the background would take the main thread from the first
  // outbreak).
  Module._web_prepare_ahead();
  document.body.classList.add('started');
});

Module.page = {
  ...drawing,
  prepare(names, now) {
    if (now) prepareNow(names);
    prepare(names);
  },
  ...sound,
  art(names) {
    setArt(names, {
      fatal: (text) => Module.page.fatal(text),
      allIn: () => {
        timing.artIn = performance.now();
        registerWorker();
      },
    });
  },
  // The game refused to start (its art is missing or of another version): say so, run nothing.
  fatal(text) {
    if (run.failed) return;
    run.failed = true; // the loop runs no further frame
    console.error('virus: ' + text);
    const note = document.createElement('p');
    note.className = 'fatal';
    note.textContent = 'The game cannot start: ' + text;
    document.body.appendChild(note);
  },
  openLink(url) {
    window.open(url, '_blank', 'noopener,noreferrer');
  },
  dialog(kind, text, defaultAnswer, extra) {
    if (kind === 'yes_no') return yesNo(text, extra);
    if (kind === 'integer') return integer(text, defaultAnswer);
    if (kind === 'leaderboard') return leaderboard(text).then(() => 0, () => 0);
    return message(text);
  },
  flush,
  state: setState,
  closing,
  coachOn: () => setting('coach'),
  tipShown,
  tipSeen,
  configure(virusNames, buildBoardUrl) {
    if (!board) {
      board = window.VirusBoard.create({ url: params.get('board') || buildBoardUrl, fs: Module.FS, flush });
      setBoard(board, virusNames);
    }
  },
  // The post's storage and network work waits until the frame that asked is done, so that
  // the view it opens shows at once.
  boardPost(name, score, nameId) {
    if (board) setTimeout(() => board.post(name, score, nameId), 0);
  },
};

// --- Start-up: storage in, then art and font, then the game and its loop. ---

Module.preRun = [() => {
  Module.FS.mkdirTree('/assets/images');
  mountStorage();
  // The local leaderboard's player, where a desktop would name the user account.
  if (Module.ENV) Module.ENV.USER = 'Player';
}];
Module.noInitialRun = true;
// The menu's art downloads beside the game's wasm; the splash's bar follows it.
const fill = document.querySelector('#splash .fill');
let firstIn = 0;
if (navigator.serviceWorker?.controller) restPack();
for (const name of FIRST_ART) {
  fetchArt(name, true).then(() => {
    if (fill && !run.running) fill.style.width = `${Math.min(90, 10 + 80 * ++firstIn / FIRST_ART.length)}%`;
  });
}
// The typeface comes in while the game loads; a frame painted before it is painted again.
const font = new FontFace(FONT, 'url(game-font.ttf)');
document.fonts.add(font);
font.load().catch(() => {}).then(() => {
  timing.font = performance.now();
  fontIn();
  if (run.running) Module._web_invalidate();
});
Module.onRuntimeInitialized = () => {
  timing.runtime = performance.now();
  if (fill) fill.style.width = '95%';
  layout();
  // ?record=1 keeps what the player does as a recording: window.virusRecording() gives its
  // text, which `virus --replay` plays back in any build.
  const recordMode = params.get('record') === '1';
  Module.callMain([...(testMode ? ['--test'] : []), ...(recordMode ? ['--record'] : [])]);
  if (run.failed) return;
  if (recordMode) window.virusRecording = () => Module.UTF8ToString(Module._web_recording());
  run.running = true;
  if (testMode) exposeTestHook(() => board);
  startLoop();
};

layout();
// The game itself, once Module is ready for it.
const game = document.createElement('script');
game.src = 'virus.js';
document.body.appendChild(game);

// A new version of the site, taken up by this visit: a short note says so.
navigator.serviceWorker?.addEventListener?.('message', (e) => {
  const version = e.data && e.data.version;
  if (!version) return;
  let seen = '';
  try {
    seen = localStorage.getItem('virus-version') || '';
    localStorage.setItem('virus-version', version);
  } catch (err) { /* private mode */ }
  if (seen && seen !== version) toast('The game was updated.', 'news');
});
navigator.serviceWorker?.ready?.then((r) => r.active && navigator.serviceWorker.controller?.postMessage('version'));
