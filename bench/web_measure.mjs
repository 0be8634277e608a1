// Measures the page in headless chromium: the compressed size of a first load, the time from
// navigation to the first whole frame, the script time per frame of a busy outbreak, and the
// CPU the idle menu takes (while the first start's hint moves, and once it is gone).
// Usage (after tools/web build):
//   NODE_PATH=tests/web/node_modules node bench/web_measure.mjs build/web/site
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(path.resolve('tests/web/package.json'));
const { chromium } = require('playwright-core');
const { serve } = await import(path.resolve('tests/web/serve.mjs'));
const siteDir = process.argv[2] || 'build/web/site';

const server = await serve(siteDir, 0, '127.0.0.1');
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: process.env.VIRUS_CHROMIUM || '/usr/bin/chromium',
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
const page = await context.newPage();
let bytes = 0;
page.on('response', async (r) => {
  const len = Number(r.headers()['content-length'] || 0);
  bytes += len;
});
await page.goto(`${base}?test=1`);
await page.waitForFunction(() => window.virusTest && window.virusTest.timing.firstFrame > 0, null, { timeout: 30000 });
const firstFrame = await page.evaluate(() => window.virusTest.timing.firstFrame);
await page.waitForTimeout(3000); // the service worker's own copy and the rest of the art
const firstLoad = bytes;

// The idle menu: first while a new player's hint rises and fades (and the art not needed yet
// still decodes in the background), then once it has gone and the screen stands still.
const cdp = await context.newCDPSession(page);
await cdp.send('Performance.enable');
const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
const cpuOver = async (ms) => {
  const m0 = await metric();
  await page.waitForTimeout(ms);
  const m1 = await metric();
  return (m1.TaskDuration - m0.TaskDuration) / (m1.Timestamp - m0.Timestamp);
};
const idleCpu = await cpuOver(5000);
await page.waitForFunction(() => !window.virusTest.dump().instances.some((e) => e.kind === 'o_popup_1'),
  null, { timeout: 30000, polling: 500 });
await page.waitForTimeout(1000);
const settledCpu = await cpuOver(5000);

// A busy outbreak: every human infected, blobs and particles everywhere.
await page.evaluate(() => window.virusTest.run('room room_game\nframes 20\nset toxic 150\nset effects 1\n' +
  Array.from({ length: 40 }, (_, i) => `press o_human ${i * 3}\nframes 16\nrelease\nframes 1`).join('\n')));
await page.evaluate(() => { window.virusTest.timing.frameScript.length = 0; });
await page.waitForTimeout(5000);
const d = await page.evaluate(() => window.virusTest.dump());
const times = (await page.evaluate(() => window.virusTest.timing.frameScript)).slice().sort((a, b) => a - b);
const mean = times.reduce((a, b) => a + b, 0) / Math.max(1, times.length);
const pct = (p) => times[Math.min(times.length - 1, Math.floor(times.length * p))] || 0;

const compressed = {};
for (const f of fs.readdirSync(siteDir)) {
  const full = path.join(siteDir, f);
  if (fs.statSync(full).isFile()) compressed[f] = (await import('node:zlib')).gzipSync(fs.readFileSync(full), { level: 9 }).length;
}
console.log(JSON.stringify({
  first_load_bytes_transferred: firstLoad,
  gzip_per_file: compressed,
  first_frame_ms: Math.round(firstFrame),
  menu_idle_cpu_share: Number(idleCpu.toFixed(3)),
  menu_settled_idle_cpu_share: Number(settledCpu.toFixed(3)),
  outbreak: { room: d.room, humans: d.entities.o_human, effects_kinds: Object.keys(d.effects).length },
  outbreak_script_ms_per_animation_frame: { mean: Number(mean.toFixed(2)), p50: Number(pct(0.5).toFixed(2)), p95: Number(pct(0.95).toFixed(2)), samples: times.length },
}, null, 2));
await browser.close();
server.close();
