// The page against a real score server on a loopback port: posts made through the game reach
// the shared boards, the leaderboard view shows them (and says when it shows the local ones),
// and a post made while the server is away waits in the browser's storage, survives a reload
// and is sent once the server is back. Against a server that accepts and never answers, the
// view opens at once with its loading sign, the page keeps drawing, and it falls back to the
// boards on this device.
// Usage: node board_test.mjs SITE_DIR BOARD_BINARY [SHOT_DIR]
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { launchChromium, waitFor } from './harness.mjs';
import { serve } from './serve.mjs';

const [siteDir, boardBinary, shotDir = path.join(siteDir || '.', '..', 'shots')] = process.argv.slice(2);
if (!siteDir || !boardBinary) {
  console.error('usage: board_test.mjs SITE_DIR BOARD_BINARY');
  process.exit(2);
}

fs.mkdirSync(shotDir, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'virus-board-test-'));
const db = path.join(work, 'board.sqlite');

// Starts the server (port 0: a free one) and resolves with its process and address.
function startBoard(port, file = db) {
  const child = spawn(boardBinary, ['--host', '127.0.0.1', '--port', String(port), '--db', file,
    '--log-level', 'warn'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the score server did not start')), 10000);
    let out = '';
    child.stdout.on('data', (b) => {
      out += b;
      const line = out.split('\n')[0];
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve({ child, url: line.trim() });
      }
    });
    child.on('exit', (code) => reject(new Error(`the score server stopped (${code})`)));
  });
}
function stopBoard(b) {
  return new Promise((resolve) => {
    if (b.child.exitCode !== null) return resolve();
    b.child.once('exit', resolve);
    b.child.kill('SIGTERM');
  });
}

async function top(url, board) {
  const r = await fetch(`${url}/v1/boards/${board}/top?limit=100`);
  return (await r.json()).rows;
}

const site = await serve(siteDir, 0, '127.0.0.1');
const base = `http://127.0.0.1:${site.address().port}/`;
let board = await startBoard(0);
const port = new URL(board.url).port;
const browser = await launchChromium();
let failed = false;
try {
  const context = await browser.newContext({ viewport: { width: 600, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const address = `${base}?test=1&board=${encodeURIComponent(board.url)}`;
  const loaded = () => page.waitForFunction(() => window.virusTest && window.virusTest.timing.firstFrame > 0,
    null, { timeout: 30000 });
  const share = (kills) => page.evaluate((k) => window.virusTest.run(
    `service available\nset kill ${k}\nset honor 45\nset achivement 3\nset name 17\nframes 20\n` +
    'press o_share_online\nframes 2\nrelease\nframes 20'), kills);
  const view = async () => {
    const d = await page.evaluate(() => window.virusTest.dump());
    const b = d.instances.find((e) => e.kind === 'o_share_online');
    const panel = page.locator('[data-dialog=leaderboard]');
    // Tapped again while the button's guard is still closed after the last press.
    await waitFor('the leaderboard view', async () => {
      await page.mouse.click(b.x, b.y);
      return panel.waitFor({ timeout: 1500 }).then(() => true, () => false);
    });
    // It opens with its loading sign and fills in when the server answers.
    await page.waitForFunction(() => document.querySelector('[data-dialog=leaderboard]')?.dataset.shows !== 'loading',
      null, { timeout: 10000 });
    await page.screenshot({ path: path.join(shotDir, `board_${await panel.getAttribute('data-shows')}.png`) });
    const seen = { shows: await panel.getAttribute('data-shows'), text: await panel.innerText(),
      me: await panel.locator('.score.me').allInnerTexts() };
    await page.mouse.click(20, 20);
    await panel.waitFor({ state: 'detached', timeout: 5000 });
    return seen;
  };

  await page.goto(address);
  await loaded();

  // A post through the game reaches all three boards, under the virus name and a tag.
  await share(123);
  const rows = await waitFor('the posts on the server', async () => {
    const [k, h, a] = await Promise.all(['kills', 'honor', 'achievements'].map((b) => top(board.url, b)));
    return k.length && h.length && a.length && { k, h, a };
  });
  assert.deepEqual([rows.k[0].score, rows.h[0].score, rows.a[0].score], [123, 45, 3]);
  assert.equal(rows.k[0].name_id, 17);
  const tag = await page.evaluate(() => window.virusTest.board.tag());
  assert.equal(rows.k[0].tag, tag);
  assert.equal(await page.evaluate(() => window.virusTest.board.queued()), 0);
  assert.equal(await page.evaluate(() => window.virusTest.board.online()), true);

  // The view shows the shared boards with the player's own row.
  let seen = await view();
  assert.equal(seen.shows, 'shared');
  assert.match(seen.text, /Shared leaderboard/);
  assert.ok(seen.me.length === 3 && seen.me.every((t) => t.includes(tag)), `the player's rows: ${seen.me}`);
  assert.ok(seen.me[0].includes('123'));
  assert.ok(!seen.text.includes('\u2026'), 'a player among the top ten is not listed twice');

  // Ten rivals ahead on kills: the player's row shows under the top ten, which already holds
  // its neighbours.
  for (let i = 0; i < 10; ++i) {
    const json = { 'Content-Type': 'application/json' };
    const rival = await (await fetch(`${board.url}/v1/players`, { method: 'POST', headers: json, body: '{"name_id": 2}' })).json();
    const r = await fetch(`${board.url}/v1/boards/kills/scores`, {
      method: 'POST', headers: { ...json, Authorization: `Bearer ${rival.token}` },
      body: JSON.stringify({ player_id: rival.player_id, score: 1000 + i }),
    });
    assert.equal(r.status, 200);
  }
  seen = await view();
  assert.equal(seen.shows, 'shared');
  assert.equal(seen.text.match(/^10\.$/gm)?.length, 1, 'a row of the top ten is not listed again');
  assert.ok(seen.me[0].startsWith('11.') && seen.me[0].includes('123'), `below the top ten: ${seen.me[0]}`);
  assert.ok(seen.text.includes('1000'), 'the neighbour above is shown');

  // The server goes away: the next post waits in storage, and the view says it is local.
  await stopBoard(board);
  await share(456);
  await waitFor('the post to be queued', () => page.evaluate(() =>
    !window.virusTest.board.online() && window.virusTest.board.queued() === 3));
  seen = await view();
  assert.equal(seen.shows, 'local');
  assert.match(seen.text, /Offline: scores on this machine/);

  // It survives a reload, and goes out by itself once the server is back.
  await page.waitForTimeout(400); // the browser's storage is written after the queue
  await page.reload();
  await loaded();
  assert.equal(await page.evaluate(() => window.virusTest.board.queued()), 3, 'the three posts are still queued');
  board = await startBoard(port);
  const mine = async () => (await top(board.url, 'kills')).filter((r) => r.tag === tag);
  await waitFor('the queued post on the server', async () => (await mine())[0]?.score === 456, 40000);
  await waitFor('the queue to empty', () => page.evaluate(() => window.virusTest.board.queued() === 0));
  assert.equal((await mine()).length, 1, 'the same player, not a new one');
  assert.equal((await top(board.url, 'kills')).length, 11);

  // A server that lost its store no longer knows the player: the page says so, keeps the post,
  // and makes a new identity only when the player asks.
  await stopBoard(board);
  board = await startBoard(port, path.join(work, 'fresh.sqlite'));
  await share(789);
  await waitFor('the server to answer that it does not know the player',
    () => page.evaluate(() => window.virusTest.board.forgotten()));
  assert.equal(await page.evaluate(() => window.virusTest.board.tag()), tag, 'the identity is kept');
  assert.equal((await top(board.url, 'kills')).length, 0, 'nothing was sent under a new identity');
  {
    const d = await page.evaluate(() => window.virusTest.dump());
    const b = d.instances.find((e) => e.kind === 'o_share_online');
    const panel = page.locator('[data-dialog=leaderboard]');
    await waitFor('the leaderboard view', async () => {
      await page.mouse.click(b.x, b.y);
      return panel.waitFor({ timeout: 1500 }).then(() => true, () => false);
    });
    await page.waitForFunction(() => document.querySelector('[data-dialog=leaderboard]')?.dataset.shows === 'forgotten',
      null, { timeout: 10000 });
    assert.match(await panel.innerText(), /This server no longer knows you/);
    await page.screenshot({ path: path.join(shotDir, 'board_forgotten.png') });
    await panel.getByRole('button', { name: 'Register again' }).click();
  }
  await waitFor('the post under a new identity', async () => (await top(board.url, 'kills'))[0]?.score === 789);
  assert.notEqual(await page.evaluate(() => window.virusTest.board.tag()), tag, 'a new identity, asked for');
  assert.deepEqual(errors, [], 'no script errors');
  await context.close();
  console.log('ok   shared boards: posts from the game, the view online and offline, the queue kept over a reload and sent when the server is back, a server that forgot the player says so');
} catch (e) {
  failed = true;
  console.log(`FAIL shared boards: ${e.stack || e}`);
}
await stopBoard(board);

// A server that takes the connection and never says a word.
const sockets = new Set();
const hanging = net.createServer((sock) => {
  sockets.add(sock);
  sock.on('close', () => sockets.delete(sock));
});
await new Promise((r) => hanging.listen(0, '127.0.0.1', r));
try {
  const context = await browser.newContext({ viewport: { width: 600, height: 800 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${base}?test=1&board=${encodeURIComponent(`http://127.0.0.1:${hanging.address().port}`)}`);
  await page.waitForFunction(() => window.virusTest && window.virusTest.timing.firstFrame > 0, null, { timeout: 30000 });
  await page.evaluate(() => window.virusTest.run('service available\nframes 20'));
  const d = await page.evaluate(() => window.virusTest.dump());
  const b = d.instances.find((e) => e.kind === 'o_share_online');
  // Display frames from the tap to the open view, and while it waits.
  // Counted in the page: display frames from the last tap to the view's opening.
  await page.evaluate(() => {
    window.shownFrames = 0;
    const count = () => { ++window.shownFrames; requestAnimationFrame(count); };
    requestAnimationFrame(count);
    window.addEventListener('pointerdown', () => { window.tapFrame = window.shownFrames; window.tapMs = performance.now(); }, true);
    new MutationObserver(() => {
      if (window.openFrame === undefined && document.querySelector('[data-dialog=leaderboard]'))
        { window.openFrame = window.shownFrames - window.tapFrame; window.openMs = performance.now() - window.tapMs; }
    }).observe(document.getElementById('stage'), { childList: true, subtree: true });
  });
  const panel = page.locator('[data-dialog=leaderboard]');
  await waitFor('the leaderboard view', async () => {
    await page.mouse.click(b.x, b.y);
    return panel.waitFor({ timeout: 1500 }).then(() => true, () => false);
  }, 10000, 100);
  const { opened, openMs } = await page.evaluate(() => ({ opened: window.openFrame, openMs: window.openMs }));
  // The view opens in the game frame that takes the tap, whatever the server does; that frame
  // also posts the scores to this device's boards, which costs it time of its own.
  assert.ok(openMs < 500, `the view opened ${openMs.toFixed(0)} ms (${opened} display frames) after the tap`);
  assert.equal(await panel.getAttribute('data-shows'), 'loading');
  assert.ok(await panel.locator('.spinner').isVisible(), 'with its loading sign');
  const f0 = await page.evaluate(() => window.shownFrames);
  await page.waitForTimeout(1000);
  const drawn = (await page.evaluate(() => window.shownFrames)) - f0;
  assert.ok(drawn >= 20, `the page kept drawing while the server said nothing (${drawn} frames in 1 s)`);
  await page.screenshot({ path: path.join(shotDir, 'board_loading.png') });
  // The server stays silent: the view says so and shows this device's boards.
  await page.waitForFunction(() => document.querySelector('[data-dialog=leaderboard]')?.dataset.shows === 'local',
    null, { timeout: 8000 });
  assert.match(await panel.innerText(), /Offline: scores on this machine/);
  await page.mouse.click(20, 20);
  await panel.waitFor({ state: 'detached', timeout: 5000 });
  assert.deepEqual(errors, [], 'no script errors');
  await context.close();
  console.log(`ok   hanging score server: the view opened ${openMs.toFixed(0)} ms (${opened} display frames) after the tap with its loading sign, the page drew ${drawn} frames a second, then the local boards`);
} catch (e) {
  failed = true;
  console.log(`FAIL hanging score server: ${e.stack || e}`);
} finally {
  for (const s of sockets) s.destroy();
  hanging.close();
  await browser.close();
  await stopBoard(board);
  site.close();
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
