// Where the page's main thread goes during a busy outbreak on a phone (390 x 844 at density 3,
// the CPU throttled 4x): a Chrome trace of a few seconds, summed by event (self time on the
// renderer's main thread), beside the total CPU of the browser's processes over the same span.
// Usage (after tools/web build):
//   NODE_PATH=tests/web/node_modules node bench/web_profile.mjs build/web/site [--start] [--fast]
// --start: trace the first seconds of the outbreak rather than after it has settled.
// --floor: the floor page of bench/web_measure.mjs, traced the same way.
import fs from 'node:fs';
import path from 'node:path';

const { serve } = await import(path.resolve('tests/web/serve.mjs'));
const { launchChromium } = await import(path.resolve('tests/web/harness.mjs'));
const siteDir = process.argv[2] || 'build/web/site';
const atStart = process.argv.includes('--start');
const fast = process.argv.includes('--fast');
const floor = process.argv.includes('--floor');

const server = await serve(siteDir, 0, '127.0.0.1');
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();
const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
await context.route(`${base}floor.html`, (r) => r.fulfill({ status: 200, contentType: 'text/html',
  body: fs.readFileSync(new URL('floor.html', import.meta.url), 'utf8') }));
const page = await context.newPage();
const cdp = await context.newCDPSession(page);
const game = {
  frame: () => (floor ? 0 : page.evaluate(() => window.virusTest.dump().frame)),
};
if (floor) {
  await page.goto(`${base}floor.html`);
  await page.waitForTimeout(2000);
  if (!fast) await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  await page.waitForTimeout(2000);
} else {
  await page.goto(`${base}?test=1`);
  await page.waitForFunction(() => window.virusTest && window.virusTest.timing.firstFrame > 0, null, { timeout: 60000 });
  await page.waitForTimeout(4000);
  if (!fast) await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  await page.evaluate(() => window.virusTest.run('room room_game\nframes 20\nset toxic 150\nset effects 1\n' +
    Array.from({ length: 40 }, (_, i) => `press o_human ${i * 3}\nframes 16\nrelease\nframes 1`).join('\n')));
  if (!atStart) await page.waitForTimeout(10000);
}

// CPU of every chromium process (utime + stime), read from /proc.
function cpuTicks() {
  let sum = 0;
  const per = {};
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!/chrom/.test(cmd)) continue;
      const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      const t = Number(f[11]) + Number(f[12]);
      const type = (/--type=([a-z-]+)/.exec(cmd) || [, 'browser'])[1];
      per[type] = (per[type] || 0) + t;
      sum += t;
    } catch { /* gone */ }
  }
  return { sum, per };
}

const events = [];
cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
const frames0 = await game.frame();
const c0 = cpuTicks();
const t0 = Date.now();
await cdp.send('Tracing.start', {
  categories: (process.env.CATS ? process.env.CATS + ',' : '') + 'devtools.timeline,disabled-by-default-devtools.timeline,blink,cc,gpu,v8,toplevel,disabled-by-default-devtools.timeline.frame',
  transferMode: 'ReportEvents',
});
await page.waitForTimeout(3000);
await cdp.send('Tracing.end');
const c1 = cpuTicks();
const secs = (Date.now() - t0) / 1000;
const frames1 = await game.frame();
await done;

// The renderer's main thread: complete events ('X') and begin/end pairs, self time by name.
const names = new Map();
for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
const mainKey = [...names].find(([, n]) => n === 'CrRendererMain')?.[0];
const spans = [];
const open = new Map();
for (const e of events) {
  if (`${e.pid}:${e.tid}` !== mainKey) continue;
  if (e.ph === 'X') spans.push({ name: e.name, ts: e.ts, end: e.ts + (e.dur || 0) });
  else if (e.ph === 'B') (open.get(e.name) || open.set(e.name, []).get(e.name)).push(e.ts);
  else if (e.ph === 'E') {
    const s = open.get(e.name)?.pop();
    if (s !== undefined) spans.push({ name: e.name, ts: s, end: e.ts });
  }
}
spans.sort((a, b) => a.ts - b.ts || b.end - a.end);
const self = new Map();
const stack = [];
for (const s of spans) {
  while (stack.length && stack[stack.length - 1].end <= s.ts) stack.pop();
  const d = s.end - s.ts;
  self.set(s.name, (self.get(s.name) || 0) + d);
  if (stack.length) self.set(stack[stack.length - 1].name, self.get(stack[stack.length - 1].name) - d);
  stack.push(s);
}
const hz = 100;
const rows = [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)
  .map(([n, us]) => `${(us / 1000 / secs).toFixed(1).padStart(7)} ms/s  ${n}`);
console.log(`traced ${secs.toFixed(1)} s, ${frames1 - frames0} game frames; main thread self time per second:`);
console.log(rows.join('\n'));
const per = Object.entries(c1.per).map(([k, v]) => `${k} ${(100 * (v - (c0.per[k] || 0)) / hz / secs).toFixed(0)} %`);
console.log(`CPU of the browser's processes: ${(100 * (c1.sum - c0.sum) / hz / secs).toFixed(0)} % of one core (${per.join(', ')})`);
await browser.close();
server.close();
