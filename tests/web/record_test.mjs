// The page records what the player does (?record=1): taps through the menu into an outbreak,
// then the recording, replayed by the native program, passes every checkpoint.
// Usage: node record_test.mjs SITE_DIR NATIVE_BINARY
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchChromium, waitFor } from './harness.mjs';
import { serve } from './serve.mjs';

const [siteDir, native] = process.argv.slice(2);
if (!siteDir || !native) {
  console.error('usage: record_test.mjs SITE_DIR NATIVE_BINARY');
  process.exit(2);
}

const server = await serve(siteDir, 0, '127.0.0.1');
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'virus-record-'));
try {
  const context = await browser.newContext({ viewport: { width: 600, height: 800 } });
  const page = await context.newPage();
  await page.goto(`${base}?test=1&record=1`);
  await waitFor('the game', () => page.evaluate(() => !!window.virusTest && window.virusTest.timing.firstFrame > 0));
  const dump = () => page.evaluate(() => window.virusTest.dump());
  // Presses through the game's own hook points: the pointer goes where the game draws.
  const toPage = (x, y) => page.evaluate(([a, b]) => window.virusTest.toPage(a, b), [x, y]);
  const tapKind = async (kind, done) => {
    for (let i = 0; i < 10; ++i) {
      const d = await dump();
      if (done(d)) return;
      const e = d.instances.find((n) => n.kind === kind);
      assert.ok(e, `no ${kind} on ${d.room}`);
      const [px, py] = await toPage(e.x, e.y);
      await page.mouse.click(px, py);
      await page.waitForTimeout(400);
    }
    throw new Error(`taps on ${kind} did nothing`);
  };
  await tapKind('o_play', (d) => d.room === 'room_county');
  await page.waitForTimeout(300);
  await waitFor('some frames', async () => (await dump()).frame > 400, 20000);
  const text = await page.evaluate(() => window.virusRecording());
  assert.match(text, /^virus-recording 1\n/);
  assert.match(text, /\ncheck \d+ [0-9a-f]{16}\n/);
  const file = path.join(work, 'page.rec');
  fs.writeFileSync(file, text);
  execFileSync(native, ['--headless', '--replay', file, '--dump', path.join(work, 'replay.json')],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  const replay = JSON.parse(fs.readFileSync(path.join(work, 'replay.json'), 'utf8'));
  assert.equal(replay.room, 'room_county');
  console.log(`ok   the page's recording (${text.split('\n').length} lines) replays natively through every checkpoint`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
