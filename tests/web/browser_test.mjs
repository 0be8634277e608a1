// The page in the system's chromium, on a phone (390 x 844 at density 3, touch) and at
// 600 x 800 with a mouse: the first frame, real taps from the menu through the country screen
// into an outbreak and back, the console answered through the overlay, and a reload that keeps
// what was saved. The test hook only reads the state; every press is a real tap or click.
// Usage: node browser_test.mjs SITE_DIR [SHOT_DIR]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium, waitFor } from './harness.mjs';
import { serve } from './serve.mjs';

const [siteDir, shotDir = path.join(siteDir, '..', 'shots')] = process.argv.slice(2);
if (!siteDir) {
  console.error('usage: browser_test.mjs SITE_DIR [SHOT_DIR]');
  process.exit(2);
}
fs.mkdirSync(shotDir, { recursive: true });

const W = 600;
const H = 800;
const screens = [
  { name: 'phone', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true },
  { name: 'window', viewport: { width: 600, height: 800 }, deviceScaleFactor: 1, hasTouch: false, isMobile: false },
];

// Where a game point lies on the page: the 600 x 800 screen letterboxed into the viewport.
function toPage(vp, x, y) {
  const s = Math.min(vp.width / W, vp.height / H);
  return [(vp.width - W * s) / 2 + x * s, (vp.height - H * s) / 2 + y * s];
}

async function play(browser, base, screen) {
  const context = await browser.newContext({
    viewport: screen.viewport, deviceScaleFactor: screen.deviceScaleFactor,
    hasTouch: screen.hasTouch, isMobile: screen.isMobile,
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const dump = () => page.evaluate(() => window.virusTest.dump());
  const shot = (name) => page.screenshot({ path: path.join(shotDir, `${screen.name}_${name}.png`) });
  const tapAt = async (x, y) => {
    const [px, py] = toPage(screen.viewport, x, y);
    if (screen.hasTouch) await page.touchscreen.tap(px, py);
    else await page.mouse.click(px, py);
  };
  const entity = (d, kind, i = 0) => d.instances.filter((e) => e.kind === kind)[i];
  // Taps the entity until `done` holds of the dump (its click guard may still be closed).
  const tapUntil = async (kind, what, done) => {
    for (let attempt = 0; attempt < 8; ++attempt) {
      const d = await dump();
      if (done(d)) return d;
      const e = entity(d, kind);
      assert.ok(e, `no ${kind} on ${d.room} (wanted ${what})`);
      await tapAt(e.x, e.y);
      try {
        return await waitFor(what, async () => { const n = await dump(); return done(n) && n; }, 700);
      } catch (err) { /* tapped before the guard opened: again */ }
    }
    throw new Error(`taps on ${kind} never brought ${what}`);
  };
  const loaded = async () => {
    await page.waitForFunction(() => window.virusTest && window.virusTest.timing.firstFrame > 0,
      null, { timeout: 30000 });
    return page.evaluate(() => window.virusTest.timing.firstFrame);
  };

  await page.goto(`${base}?test=1`);
  const firstFrame = await loaded();
  let d = await dump();
  assert.equal(d.room, 'room_menu');
  assert.ok(d.texts.length > 0, 'the menu draws its texts');
  const canvasDrawn = await page.evaluate(() => {
    const c = document.getElementById('game');
    return c.width === Math.round(innerWidth * devicePixelRatio) && c.height === Math.round(innerHeight * devicePixelRatio);
  });
  assert.ok(canvasDrawn, 'the canvas has the screen\'s own pixel density');
  await shot('menu');

  // A new player's menu has the rising hint, so frames paint only the part that changed; what
  // is left on the canvas is still the whole picture, pixel for pixel.
  assert.ok(d.instances.some((e) => e.kind === 'o_popup_1'), 'the hint rises on a first start');
  await page.waitForTimeout(500);
  const check = await page.evaluate(() => window.virusTest.repaintDiffers());
  assert.ok(check.paintedShare > 0 && check.paintedShare < 0.4, `a part painted (${check.paintedShare})`);
  assert.equal(check.differ, 0, `painting the changed part gives the picture of a whole repaint (${check.rounded} pixels off by a rounding)`);

  // The console, answered through the overlay's keypad.
  const code = entity(d, 'o_code');
  await waitFor('the console prompt', async () => {
    await tapAt(code.x, code.y);
    return page.locator('[data-dialog=integer]').isVisible({ timeout: 500 }).catch(() => false);
  });
  const frameAtPrompt = (await dump()).frame;
  await new Promise((r) => setTimeout(r, 300));
  assert.equal((await dump()).frame, frameAtPrompt, 'no frame runs while a dialog is open');
  assert.equal(await page.locator('[data-dialog=integer] .field').getAttribute('inputmode'), 'numeric');
  for (const k of ['9', '0', '1']) {
    const key = page.locator(`[data-dialog=integer] [data-key="${k}"]`);
    await (screen.hasTouch ? key.tap() : key.click());
  }
  await shot('dialog');
  const ok = page.locator('[data-dialog=integer] .btn.primary');
  await (screen.hasTouch ? ok.tap() : ok.click());
  d = await waitFor('the console code to act', async () => { const n = await dump(); return n.state.show_fps === 1 && n; });
  assert.ok(d.events.some((e) => e.type === 'dialog' && e.dialog === 'integer' && e.answer === '901'));

  // Menu -> country screen -> outbreak, by taps.
  d = await tapUntil('o_play', 'the country screen', (n) => n.room === 'room_county');
  d = await tapUntil('o_play', 'the outbreak', (n) => n.room === 'room_game');
  const toxic = d.state.toxic;
  assert.ok(toxic > 0, 'first infections to place');
  d = await tapUntil('o_human', 'a first infection', (n) => n.state.toxic < toxic);
  assert.ok(d.entities.o_b_spread >= 1, 'a spread blob stands on the tapped human');
  d = await tapUntil('o_b_spread', 'the blob to burst and infect', (n) =>
    n.instances.some((e) => e.kind === 'o_human' && e.vars.toxic > 0));
  await new Promise((r) => setTimeout(r, 600));
  await shot('outbreak');

  // Back to the menu, where the reset entity saves.
  d = await tapUntil('o_quit', 'the menu', (n) => n.room === 'room_menu');
  const saved = await waitFor('the save', async () => {
    const n = await dump();
    return n.events.some((e) => e.type === 'save' && e.frame >= d.frame) && n;
  });
  await page.waitForTimeout(400); // the browser's storage is written after the save
  const keep = ['lvl', 'name', 'free', 'acid', 'infections', 'spread', 'resist', 'difficulty', 'kill', 'show_fps', 'county_1_pop'];
  const before = Object.fromEntries(keep.map((k) => [k, saved.state[k]]));

  await page.reload();
  await loaded();
  const after = await dump();
  assert.equal(after.room, 'room_menu');
  assert.equal(after.frame < saved.frame, true, 'the reload started a new game');
  assert.deepEqual(Object.fromEntries(keep.map((k) => [k, after.state[k]])), before);

  // A page sent to the background saves what changed since the last save before it may close.
  await page.evaluate(() => window.virusTest.run('set kill 4321\nframes 1'));
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForTimeout(800);
  await page.reload();
  await loaded();
  assert.equal((await dump()).state.kill, 4321, 'the hidden page saved the kills');
  assert.deepEqual(errors, [], 'no script errors');
  await context.close();
  return firstFrame;
}

// Without ?test=1 the page has no hook.
async function noHook(browser, base) {
  const context = await browser.newContext({ viewport: { width: 600, height: 800 } });
  const page = await context.newPage();
  await page.goto(base);
  await page.waitForTimeout(1500);
  assert.equal(await page.evaluate(() => typeof window.virusTest), 'undefined');
  // Nor does it keep the event log that only the hook reads (the game has run its start-up,
  // which a kept log would hold).
  const kept = await page.evaluate(() => {
    const d = JSON.parse(Module.UTF8ToString(Module._web_test_dump()));
    return { frame: d.frame, events: d.events.length };
  });
  assert.ok(kept.frame > 10, 'the game runs');
  assert.equal(kept.events, 0, 'no event log without ?test=1');
  await context.close();
}

const server = await serve(siteDir, 0, '127.0.0.1');
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();
let failed = 0;
try {
  for (const screen of screens) {
    try {
      const ms = await play(browser, base, screen);
      console.log(`ok   ${screen.name}: menu -> country -> outbreak -> menu, console, reload (first frame at ${ms.toFixed(0)} ms)`);
    } catch (e) {
      ++failed;
      console.log(`FAIL ${screen.name}: ${e.stack || e}`);
    }
  }
  try {
    await noHook(browser, base);
    console.log('ok   no test hook and no event log without ?test=1');
  } catch (e) {
    ++failed;
    console.log(`FAIL no hook: ${e.stack || e}`);
  }
} finally {
  await browser.close();
  server.close();
}
console.log(`screenshots in ${shotDir}`);
process.exit(failed ? 1 : 0);
