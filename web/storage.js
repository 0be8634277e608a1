// The browser's storage glue: /data lives in IndexedDB (emscripten's IDBFS); every save is
// flushed there at once, and a page sent to the background saves what changed first.
import { Module, run, whenIdle } from './shared.js';
import { toast } from './dialogs.js';

let storageWarned = false;
let syncing = false;
let syncAgain = false;

function storageFailed(err) {
  console.warn('virus: storage', err);
  if (storageWarned) return;
  storageWarned = true;
  toast('This browser will not keep the game\'s progress (private mode, or its storage is full). ' +
    'You can play on, but what you win now is lost when the page closes.');
}

export function flush() {
  if (syncing) {
    syncAgain = true;
    return;
  }
  syncing = true;
  Module.FS.syncfs(false, (err) => {
    syncing = false;
    if (err) storageFailed(err);
    if (syncAgain) {
      syncAgain = false;
      flush();
    }
  });
}

// Before the game starts: the stored files in.
export function mountStorage() {
  const FS = Module.FS;
  FS.mkdir('/data');
  FS.mount(FS.filesystems.IDBFS, {}, '/data');
  Module.addRunDependency('storage');
  try {
    FS.syncfs(true, (err) => {
      if (err) storageFailed(err);
      Module.removeRunDependency('storage');
    });
  } catch (err) {
    storageFailed(err);
    Module.removeRunDependency('storage');
  }
}

// A hidden page may be closed without a word: the game saves what changed, then the
// storage is flushed. The save may wait on the storage, so it runs between frames.
function saveNow() {
  if (!run.running) {
    flush();
    return;
  }
  whenIdle()
    .then(() => {
      run.busy = true;
      return Promise.resolve(Module.ccall('web_save_now', null, [], [], { async: true }));
    })
    .finally(() => {
      run.busy = false;
      flush();
    });
}

document.addEventListener('visibilitychange', () => {
  if (document.hidden) saveNow();
});
window.addEventListener('pagehide', saveNow);
