// The browser's storage. The game's files live in memory under /data and are stored in the
// page's own IndexedDB database, each write a transaction at strict durability, so a save the
// log calls done is on the disk. One tab at a time writes: the others wait, take over, or play
// without saving. A full storage costs the keeping of progress, never the game itself.
import { Module, run, whenIdle } from './shared.js';
import { button, closeOverlay, el, overlay, toast } from './dialogs.js';

const DB = 'virus-files';
const STORE = 'files';
const LOCK = 'virus-save';
const DIR = '/data';
// The state stored as the page closes is also put here, at once: a closing page's transaction
// may be cut off with it, and the next start takes the newer of the two.
const PENDING = 'virus-pending-save';

// What the tests read: each write's end, apart from the frame that saved.
export const storage = {
  mode: 'starting', // 'owner' (this tab writes), 'no-save', 'taken-over'
  log: [], // { at, files, ok, error } per write, at its completion
  pending: '', // the record as a save would write it now
  failing: false,
};
window.virusStorage = storage;

let db = null;
const stored = new Map(); // name -> text as IndexedDB holds it
let writing = false;
let again = false;
let retry = 0;
let release = null; // lets the Web Lock go
const channel = 'BroadcastChannel' in window ? new BroadcastChannel(LOCK) : null;

function openDb(name, create) {
  return new Promise((resolve, reject) => {
    let req;
    try {
      req = indexedDB.open(name);
    } catch (err) {
      reject(err);
      return;
    }
    req.onupgradeneeded = (e) => {
      if (!create) {
        e.target.transaction.abort(); // not there: nothing to read
        return;
      }
      req.result.createObjectStore(STORE);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
    req.onblocked = () => reject(new Error('storage blocked'));
  });
}

function readAll(database, store) {
  return new Promise((resolve, reject) => {
    const out = new Map();
    const tx = database.transaction(store, 'readonly');
    const req = tx.objectStore(store).openCursor();
    req.onsuccess = () => {
      const c = req.result;
      if (!c) return;
      out.set(String(c.key), c.value);
      c.continue();
    };
    tx.oncomplete = () => resolve(out);
    tx.onerror = () => reject(tx.error);
  });
}

// The files that emscripten's IDBFS kept before: read once, so an earlier player keeps the game.
async function earlierFiles() {
  try {
    const old = await openDb(DIR, false);
    const files = await readAll(old, 'FILE_DATA');
    old.close();
    const out = new Map();
    for (const [path, v] of files)
      if (v && v.contents && path.startsWith(DIR + '/'))
        out.set(path.slice(DIR.length + 1), new TextDecoder().decode(v.contents));
    return out;
  } catch (err) {
    return new Map();
  }
}

// A storage that does not answer (some full or broken ones never do) must not hold the game.
function withTimeout(promise, ms) {
  return Promise.race([promise, new Promise((_, reject) =>
    setTimeout(() => reject(new Error('the storage did not answer')), ms))]);
}

function files() {
  const out = new Map();
  const FS = Module.FS;
  for (const name of FS.readdir(DIR)) {
    if (name === '.' || name === '..' || name.includes('.tmp-')) continue;
    const path = `${DIR}/${name}`;
    if (FS.isFile(FS.stat(path).mode)) out.set(name, FS.readFile(path, { encoding: 'utf8' }));
  }
  return out;
}

// One transaction of `changes` (name -> text); resolves when the disk has it.
async function put(changes) {
  if (!db) db = await withTimeout(openDb(DB, true), 4000);
  return new Promise((resolve, reject) => {
    let tx;
    try {
      tx = db.transaction(STORE, 'readwrite', { durability: 'strict' });
      const s = tx.objectStore(STORE);
      for (const [name, text] of changes) s.put(text, name);
      // Nothing more comes: committed now, not when the page has gone on (it may be unloading).
      if (tx.commit) tx.commit();
    } catch (err) {
      reject(err);
      return;
    }
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error || new Error('the write was cut off'));
    tx.onerror = () => {};
  });
}

function failed(err) {
  console.warn('virus: storage', err);
  if (!storage.failing) {
    const full = err && (err.name === 'QuotaExceededError' || /quota/i.test(String(err.message)));
    toast(full ? 'The browser\'s storage is full: your progress cannot be kept until space is ' +
      'freed. Play on; the game saves again as soon as it can.'
      : 'This browser does not keep the game\'s progress now (' + (err && err.name || err) +
      '). Play on; the game tries again at the next save.');
  }
  storage.failing = true;
  // Freed space is seen without waiting for the next save.
  clearTimeout(retry);
  retry = setTimeout(flush, 5000);
}

function written(changes) {
  for (const [name, text] of changes) stored.set(name, text);
  if (storage.failing) toast('Your progress is kept again.', 'news');
  storage.failing = false;
}

function pendingSave() {
  try {
    return JSON.parse(localStorage.getItem(PENDING) || 'null');
  } catch (err) {
    return null;
  }
}

async function store(changes) {
  const at = performance.now();
  const began = Date.now();
  try {
    await put(changes);
    written(changes);
    // A record put aside at close is now older than what the storage holds.
    const aside = pendingSave();
    if (aside && changes.has('save.ini') && began >= aside.at) localStorage.removeItem(PENDING);
    storage.log.push({ at, done: performance.now(), files: [...changes.keys()], ok: true });
  } catch (err) {
    storage.log.push({ at, done: performance.now(), files: [...changes.keys()], ok: false,
      error: String(err && err.name || err) });
    failed(err);
  }
}

// After a save: whatever changed in /data goes to IndexedDB, one write at a time.
export function flush() {
  if (storage.mode !== 'owner') return;
  if (writing) {
    again = true;
    return;
  }
  const changes = new Map();
  for (const [name, text] of files()) if (stored.get(name) !== text) changes.set(name, text);
  if (!changes.size) return;
  writing = true;
  store(changes).finally(() => {
    writing = false;
    if (again) {
      again = false;
      flush();
    }
  });
}

// The page is hidden or closing: the state as it stands goes to storage in a transaction begun
// here and now, the record alone, as the page may be gone before anything else could run.
function storeNow() {
  if (storage.mode !== 'owner' || !storage.pending) return null;
  const changes = new Map();
  if (stored.get('save.ini') !== storage.pending) {
    try {
      localStorage.setItem(PENDING, JSON.stringify({ at: Date.now(), text: storage.pending }));
    } catch (err) { /* full, or private mode: the transaction below is all there is */ }
    changes.set('save.ini', storage.pending);
    // The previous good save stays the backup.
    if (stored.has('save.ini')) changes.set('save.ini.bak', stored.get('save.ini'));
  }
  return changes.size ? store(changes) : null;
}

// --- One tab writes. ---

function holdLock(options) {
  return new Promise((resolve) => {
    navigator.locks.request(LOCK, options, (lock) => {
      if (!lock) {
        resolve(false);
        return undefined;
      }
      resolve(true);
      return new Promise((r) => { release = r; });
    }).catch(() => takenOver()); // stolen
  });
}

// Another tab asks for the save: this one stores what it has and lets go.
async function handOver() {
  if (storage.mode !== 'owner') return;
  await (storeNow() || Promise.resolve());
  takenOver();
}

function takenOver() {
  if (storage.mode !== 'owner') return;
  storage.mode = 'taken-over';
  if (release) release();
  release = null;
  toast('The game was opened in another tab, which took over the save. This tab saves no ' +
    'more: carry on in the other one.');
  if (channel) channel.postMessage({ type: 'released' });
}

function reply(msg) {
  if (!msg || storage.mode !== 'owner') return;
  if (msg.type === 'who') channel.postMessage({ type: 'here' });
  if (msg.type === 'take-over') handOver();
}
if (channel) channel.onmessage = (e) => reply(e.data);

// Without Web Locks (a page that is not a secure context): a tab that holds the save answers.
function someoneHere(wait = 300) {
  return new Promise((resolve) => {
    if (!channel) {
      resolve(false);
      return;
    }
    const listen = new BroadcastChannel(LOCK);
    const timer = setTimeout(() => { listen.close(); resolve(false); }, wait);
    listen.onmessage = (e) => {
      if (e.data && e.data.type === 'here') {
        clearTimeout(timer);
        listen.close();
        resolve(true);
      }
    };
    channel.postMessage({ type: 'who' });
  });
}

async function tryClaim(wait) {
  if (navigator.locks) {
    const until = performance.now() + wait;
    for (;;) {
      if (await holdLock({ ifAvailable: true })) return true;
      if (performance.now() >= until) return false;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  return !(await someoneHere());
}

// Before the game starts: the splash steps aside while the player is asked.
function upfront() {
  const splash = document.getElementById('splash');
  if (splash) splash.style.visibility = 'hidden';
  const back = overlay();
  const close = () => {
    if (splash) splash.style.visibility = '';
  };
  return { back, close };
}

function ask() {
  return new Promise((resolve) => {
    const { back, close } = upfront();
    const panel = el('div', 'panel');
    panel.dataset.dialog = 'save_in_use';
    panel.appendChild(el('p', 'body', 'The game is already open in another tab or window.'));
    panel.appendChild(el('p', 'detail', 'Only one of them can keep your progress.'));
    const row = el('div', 'row');
    const done = (v) => {
      closeOverlay(back);
      close();
      resolve(v);
    };
    row.append(button('Wait for it to close', true, () => done('wait')),
               button('Take over', false, () => done('take-over')),
               button('Play without saving', false, () => done('no-save')));
    panel.appendChild(row);
    back.appendChild(panel);
  });
}

function waitingNote() {
  const note = upfront();
  const panel = el('div', 'panel');
  panel.dataset.dialog = 'save_waiting';
  panel.appendChild(el('p', 'body', 'Waiting for the game in the other tab to close…'));
  note.back.appendChild(panel);
  return note;
}

async function claim() {
  // A reload's old page lets go as it unloads: give it a moment before asking.
  if (await tryClaim(1500)) return 'owner';
  const choice = await ask();
  if (choice === 'no-save') return 'no-save';
  if (choice === 'take-over' && channel) channel.postMessage({ type: 'take-over' });
  const note = waitingNote();
  if (navigator.locks) {
    if (choice === 'take-over') {
      // The other tab stores its state and lets go; one that does not answer loses the lock.
      const got = await Promise.race([holdLock({}),
        new Promise((r) => setTimeout(() => r(false), 3000))]);
      if (!got) await holdLock({ steal: true });
    } else {
      await holdLock({});
    }
  } else {
    while (await someoneHere(choice === 'take-over' ? 1500 : 1000)) { /* still there */ }
  }
  closeOverlay(note.back);
  note.close();
  return 'owner';
}

// Before the game starts: this tab's part, then the stored files into /data.
export function mountStorage() {
  const FS = Module.FS;
  FS.mkdir(DIR);
  Module.addRunDependency('storage');
  (async () => {
    storage.mode = await claim();
    if (storage.mode === 'no-save')
      toast('The game is open in another tab: this tab plays without saving.');
    let found = new Map();
    try {
      db = await withTimeout(openDb(DB, true), 4000);
      found = await withTimeout(readAll(db, STORE), 4000);
    } catch (err) {
      failed(err);
    }
    const mine = found.size > 0;
    if (!mine) found = await earlierFiles();
    for (const [name, text] of found) {
      if (typeof text !== 'string') continue;
      FS.writeFile(`${DIR}/${name}`, text);
      if (mine) stored.set(name, text); // files taken over from before go in with the next write
    }
    // The state a closing page put aside, when its transaction did not make it.
    const aside = storage.mode === 'owner' ? pendingSave() : null;
    if (aside && typeof aside.text === 'string' && aside.text !== found.get('save.ini')) {
      if (found.has('save.ini')) FS.writeFile(`${DIR}/save.ini.bak`, found.get('save.ini'));
      FS.writeFile(`${DIR}/save.ini`, aside.text);
    }
  })().catch((err) => failed(err)).finally(() => Module.removeRunDependency('storage'));
}

// The record as it stands, after every frame that changed it.
export function setState(text) {
  storage.pending = text;
}

// A hidden page may be closed without a word: the state is stored at once, and the game then
// saves what changed (between frames, as the save may show a message).
function saveNow() {
  storeNow();
  if (!run.running || storage.mode !== 'owner') return;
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
