// Measures the page as a phone sees it, beside a floor page (one canvas cleared at 30 fps)
// measured the same way in the same run: Debian's chromium, 390 x 844 at density 3 with touch,
// the CPU throttled 4x and a slow link (1.6 Mbit/s, 150 ms). For each: the first frame, the
// bytes of a first and a second visit (as sent, gzip where the server compresses; the share of
// compressed responses is printed), when the game's last art file was in, and over 5 s of a busy outbreak (at its start and after
// it has settled) the frames shown, the gaps over 50 ms, the main thread's time and the
// script's time per frame (every frame counts, the slow ones too). Prints game/floor ratios.
// Usage (after tools/web build):
//   NODE_PATH=tests/web/node_modules node bench/web_measure.mjs build/web/site [--fast]
// --fast: no throttle and no slow link (the desktop's view of the same numbers).
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(path.resolve('tests/web/package.json'));
const { chromium } = require('playwright-core');
const { serve } = await import(path.resolve('tests/web/serve.mjs'));
const { launchChromium } = await import(path.resolve('tests/web/harness.mjs'));
const siteDir = process.argv[2] || 'build/web/site';
const fast = process.argv.includes('--fast');
void chromium;

// The floor: one canvas over the whole window, cleared 30 times a second.
const FLOOR = fs.readFileSync(new URL('floor.html', import.meta.url), 'utf8');

const server = await serve(siteDir, 0, '127.0.0.1');
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();

async function open() {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
  await context.route(`${base}floor.html`, (r) => r.fulfill({ status: 200, contentType: 'text/html', body: FLOOR }));
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Performance.enable');
  if (!fast) {
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8,
    });
  }
  // Bytes as they crossed the link (compressed where the server compressed them), and how many
  // of the responses with a body came compressed.
  const counter = { bytes: 0, bodies: 0, gzip: 0 };
  // Only what crossed the link: the page's blob: addresses of decoded images are no bytes sent.
  const sent = new Set();
  cdp.on('Network.requestWillBeSent', (e) => { if (/^https?:/.test(e.request.url)) sent.add(e.requestId); });
  cdp.on('Network.responseReceived', (e) => {
    if (!sent.has(e.requestId) || e.response.status !== 200 || e.response.fromServiceWorker || e.response.fromDiskCache) return;
    ++counter.bodies;
    const h = Object.fromEntries(Object.entries(e.response.headers).map(([k, v]) => [k.toLowerCase(), v]));
    if (/gzip|br/.test(h['content-encoding'] || '')) ++counter.gzip;
  });
  cdp.on('Network.loadingFinished', (e) => { if (sent.has(e.requestId)) counter.bytes += e.encodedDataLength; });
  return { context, page, cdp, counter };
}

const metric = async (cdp) => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));

// Frames shown over `ms`, the gaps between them, and the main thread's and script's time.
async function frames(page, cdp, ms) {
  await page.evaluate(() => {
    window.shown = [];
    const f = (t) => { window.shown.push(t); if (window.shown.length < 100000) requestAnimationFrame(f); };
    requestAnimationFrame(f);
  });
  const m0 = await metric(cdp);
  await page.waitForTimeout(ms);
  const m1 = await metric(cdp);
  const t = await page.evaluate(() => window.shown);
  const gaps = [];
  for (let i = 1; i < t.length; ++i) gaps.push(t[i] - t[i - 1]);
  const n = Math.max(1, t.length);
  return {
    frames: t.length,
    gaps_over_50ms: gaps.filter((g) => g > 50).length,
    longest_gap_ms: Math.round(Math.max(0, ...gaps)),
    main_thread_share: +((m1.TaskDuration - m0.TaskDuration) / (m1.Timestamp - m0.Timestamp)).toFixed(3),
    main_thread_ms_per_frame: +(1000 * (m1.TaskDuration - m0.TaskDuration) / n).toFixed(2),
    script_ms_per_frame: +(1000 * (m1.ScriptDuration - m0.ScriptDuration) / n).toFixed(2),
  };
}

async function visits(url, ready, settled) {
  const s = await open();
  const t0 = Date.now();
  await s.page.goto(url);
  const first = await ready(s.page);
  const rest = await settled(s.page); // the rest of the art, behind the first frame
  await s.page.waitForTimeout(fast ? 2000 : 4000); // the service worker's copy of the site
  const firstBytes = s.counter.bytes;
  const compressed = `${s.counter.gzip}/${s.counter.bodies}`;
  s.counter.bytes = 0;
  await s.page.goto('about:blank');
  await s.page.goto(url);
  const second = await ready(s.page);
  await s.page.waitForTimeout(500);
  return { s, first_frame_ms: Math.round(first), all_art_ms: Math.round(rest), wall_first_ms: Date.now() - t0,
    second_frame_ms: Math.round(second), first_visit_bytes: firstBytes, first_visit_compressed: compressed,
    second_visit_bytes: s.counter.bytes };
}

const gameReady = async (page) => {
  await page.waitForFunction(() => window.virusTest && window.virusTest.timing.firstFrame > 0, null, { timeout: 60000, polling: 100 });
  return page.evaluate(() => window.virusTest.timing.firstFrame);
};
// The whole art in and checked (0 for a build that waited for all of it before its first frame).
const gameSettled = async (page) => {
  await page.waitForFunction(() => window.virusTest.timing.artIn > 0 || !('artIn' in window.virusTest.timing),
    null, { timeout: 120000, polling: 100 });
  return page.evaluate(() => window.virusTest.timing.artIn || 0);
};
const floorReady = async (page) => {
  await page.waitForFunction(() => window.firstFrame > 0, null, { timeout: 60000, polling: 100 });
  return page.evaluate(() => window.firstFrame);
};

const out = { throttled: !fast };
const floor = await visits(`${base}floor.html`, floorReady, async () => 0);
out.floor = { ...floor, s: undefined, start: await frames(floor.s.page, floor.s.cdp, 5000) };
out.floor.settled = out.floor.start;
await floor.s.context.close();

const game = await visits(`${base}?test=1`, gameReady, gameSettled);
const { page, cdp } = game.s;
// A busy outbreak: every human infected, blobs and particles everywhere.
await page.evaluate(() => window.virusTest.run('room room_game\nframes 20\nset toxic 150\nset effects 1\n' +
  Array.from({ length: 40 }, (_, i) => `press o_human ${i * 3}\nframes 16\nrelease\nframes 1`).join('\n')));
const startFrame = (await page.evaluate(() => window.virusTest.dump())).frame;
const start = await frames(page, cdp, 5000);
const afterStart = (await page.evaluate(() => window.virusTest.dump())).frame;
await page.waitForTimeout(10000);
const f1 = (await page.evaluate(() => window.virusTest.dump())).frame;
const settled = await frames(page, cdp, 5000);
const d = await page.evaluate(() => window.virusTest.dump());
out.game = { ...game, s: undefined, start: { ...start, game_frames_per_s: (afterStart - startFrame) / 5 },
  settled: { ...settled, game_frames_per_s: (d.frame - f1) / 5 }, room: d.room, humans: d.entities.o_human };
await game.s.context.close();

const ratio = (a, b) => (b ? +(a / b).toFixed(2) : null);
out.ratios = {
  first_frame: ratio(out.game.first_frame_ms, out.floor.first_frame_ms),
  second_visit_frame: ratio(out.game.second_frame_ms, out.floor.second_frame_ms),
  main_thread_per_frame_start: ratio(out.game.start.main_thread_ms_per_frame, out.floor.start.main_thread_ms_per_frame),
  main_thread_per_frame_settled: ratio(out.game.settled.main_thread_ms_per_frame, out.floor.settled.main_thread_ms_per_frame),
  script_per_frame_settled: ratio(out.game.settled.script_ms_per_frame, out.floor.settled.script_ms_per_frame),
  frames_shown_start: ratio(out.game.start.frames, out.floor.start.frames),
  extra_gaps_start: out.game.start.gaps_over_50ms - out.floor.start.gaps_over_50ms,
  extra_gaps_settled: out.game.settled.gaps_over_50ms - out.floor.settled.gaps_over_50ms,
};
console.log(JSON.stringify(out, null, 2));
await browser.close();
server.close();
