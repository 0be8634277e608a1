// The page's storage in the system's chromium: a gain made a frame before a reload is kept, 20
// reloads in a row; two tabs on one save never lose a gain either of them made (the second plays
// without saving, or takes over and the first stops); the browser killed by its process id right
// after a save its log calls done has that save after a restart; a storage with no room left
// still plays and says so, and saves again once there is room; the save the earlier storage
// kept is taken over.
// Usage: node storage_test.mjs SITE_DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { chromiumArgs, findChromium, launchChromium, waitFor } from './harness.mjs';
import { serve } from './serve.mjs';

const [siteDir] = process.argv.slice(2);
if (!siteDir) {
  console.error('usage: storage_test.mjs SITE_DIR');
  process.exit(2);
}

const started = (page) => page.waitForFunction(
  () => window.virusTest && window.virusTest.timing.firstFrame > 0, null, { timeout: 30000 });
const dump = (page) => page.evaluate(() => window.virusTest.dump());
const state = async (page) => (await dump(page)).state;
const run = (page, text) => page.evaluate((t) => window.virusTest.run(t), text);
const writes = (page) => page.evaluate(() => window.virusStorage.log.filter((e) => e.ok).length);
// A write that holds save.ini and ended after `count` earlier ones.
const savedAfter = (page, count) => waitFor('a stored save', () => page.evaluate(
  (n) => window.virusStorage.log.slice(n).some((e) => e.ok && e.files.includes('save.ini')), count));
const mode = (page) => page.evaluate(() => window.virusStorage.mode);
const choose = async (page, label) => {
  await page.waitForSelector('[data-dialog="save_in_use"]', { timeout: 15000 });
  await page.getByRole('button', { name: label }).click();
};

async function reloads(browser, base) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${base}?test=1`);
  await started(page);
  for (let i = 1; i <= 20; ++i) {
    await run(page, `set kill ${1000 + i}\nframes 1`);
    await page.reload();
    await started(page);
    assert.equal((await state(page)).kill, 1000 + i, `reload ${i}: the gain a frame before it is lost`);
  }
  await context.close();
}

async function twoTabs(browser, base) {
  const context = await browser.newContext();
  const a = await context.newPage();
  await a.goto(`${base}?test=1`);
  await started(a);
  let n = await writes(a);
  await run(a, 'set kill 111\nframes 150'); // the save timer fires: a reported save
  await savedAfter(a, n);

  // B plays without saving: its routine saves never reach the storage.
  const b = await context.newPage();
  await b.goto(`${base}?test=1`);
  await choose(b, 'Play without saving');
  await started(b);
  assert.equal(await mode(b), 'no-save');
  await run(b, 'set kill 5\nframes 300');
  assert.equal(await writes(b), 0, 'the tab without saving wrote');
  await b.close();
  await a.reload();
  await started(a);
  assert.equal((await state(a)).kill, 111, 'the idle tab wiped the first one\'s gain');

  // B takes over: A stores what it has and stops; B's gain stands after A's routine saves.
  await run(a, 'set honor 222\nframes 1'); // not saved by the rules yet
  const c = await context.newPage();
  await c.goto(`${base}?test=1`);
  await choose(c, 'Take over');
  await started(c);
  assert.equal(await mode(a), 'taken-over');
  assert.equal((await state(c)).honor, 222, 'the gain the first tab held was lost at the take-over');
  n = await writes(c);
  await run(c, 'set lvl 77\nframes 150');
  await savedAfter(c, n);
  await run(a, 'set lvl 12\nframes 300'); // A's routine saves, which must not land
  await c.reload();
  await started(c);
  assert.equal((await state(c)).lvl, 77, 'the taken-over tab saved over the new one');
  await context.close();
}

async function killed(base) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'virus-profile-'));
  let context = null;
  try {
    const launch = () => chromium.launchPersistentContext(profile,
      { executablePath: findChromium(), args: chromiumArgs });
    context = await launch();
    let page = await context.newPage();
    await page.goto(`${base}?test=1`);
    await started(page);
    const n = await writes(page);
    await run(page, 'set kill 4242\nframes 150');
    await savedAfter(page, n);
    // The browser's own process, by the id its profile's lock names.
    const pid = Number(fs.readlinkSync(path.join(profile, 'SingletonLock')).split('-').pop());
    assert.ok(pid > 0, 'no browser process id');
    process.kill(pid, 'SIGKILL');
    await context.close().catch(() => {});
    for (const name of ['SingletonLock', 'SingletonSocket', 'SingletonCookie'])
      fs.rmSync(path.join(profile, name), { force: true });
    context = await launch();
    page = await context.newPage();
    await page.goto(`${base}?test=1`);
    await started(page);
    assert.equal((await state(page)).kill, 4242, 'a save the log called done was lost with the browser');
  } finally {
    if (context) await context.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

async function full(browser, base) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  // A quota of one byte: the origin's storage is exhausted before the game writes anything.
  const origin = new URL(base).origin;
  await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1 });
  await page.goto(`${base}?test=1`);
  await started(page); // a new player with no room: frames all the same
  const frame = (await dump(page)).frame;
  await waitFor('frames on a full storage', async () => (await dump(page)).frame > frame + 30);
  await waitFor('the note', () => page.evaluate(() => [...document.querySelectorAll('.toast')]
    .some((t) => /storage is full/.test(t.textContent)))).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await page.evaluate(() => window.virusStorage.log))}`);
  });
  assert.equal(await page.evaluate(() => window.virusStorage.failing), true);
  // Room again: the next save is stored, and the player is told.
  await cdp.send('Storage.overrideQuotaForOrigin', { origin });
  const n = await writes(page);
  await run(page, 'set kill 77\nframes 150');
  await savedAfter(page, n);
  await waitFor('the note that progress is kept again', () => page.evaluate(
    () => [...document.querySelectorAll('.toast')].some((t) => /kept again/.test(t.textContent))));
  await page.reload();
  await started(page);
  assert.equal((await state(page)).kill, 77);
  await context.close();
}

// A player of the earlier page, whose save emscripten's IDBFS kept, keeps the game.
async function earlier(browser, base) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${base}manifest.webmanifest`);
  await page.evaluate(() => new Promise((resolve, reject) => {
    const q = indexedDB.open('/data', 21);
    q.onupgradeneeded = () => q.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
    q.onsuccess = () => {
      const tx = q.result.transaction('FILE_DATA', 'readwrite');
      const text = '[save0]\nglobal.lvl=44\n[save9]\nglobal.kill=321\n';
      tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 33188,
        contents: new TextEncoder().encode(text) }, '/data/save.ini');
      tx.oncomplete = resolve;
      tx.onerror = () => reject(tx.error);
    };
    q.onerror = () => reject(q.error);
  }));
  await page.goto(`${base}?test=1`);
  await started(page);
  const s = await state(page);
  assert.deepEqual([s.lvl, s.kill], [44, 321], 'the earlier storage\'s save was not taken over');
  await context.close();
}

const server = await serve(siteDir, 0, '127.0.0.1');
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();
let failed = 0;
const cases = [
  ['a gain a frame before a reload is kept, 20 reloads', () => reloads(browser, base)],
  ['two tabs: without saving, then a take-over', () => twoTabs(browser, base)],
  ['the browser killed by its process id after a save', () => killed(base)],
  ['a full storage plays, says so and saves again', () => full(browser, base)],
  ['the earlier storage\'s save is taken over', () => earlier(browser, base)],
];
try {
  for (const [name, fn] of cases) {
    try {
      await fn();
      console.log(`ok   ${name}`);
    } catch (e) {
      ++failed;
      console.log(`FAIL ${name}: ${e.stack || e}`);
    }
  }
} finally {
  await browser.close();
  server.close();
}
process.exit(failed ? 1 : 0);
