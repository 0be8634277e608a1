// The page in the system's chromium, on a phone (390 x 844 at density 3, touch) and at
// 600 x 800 with a mouse: the first frame, real taps from the menu through the country screen
// into an outbreak and back, the console answered through the overlay, and a reload that keeps
// what was saved. On phones (390 x 844 and 360 x 800, and on its side) the layout: the share
// of the screen the game uses, every control's touch target, the smallest text, taps in the
// space around the game and near misses on the crowd. The test hook only reads the state;
// every press is a real tap or click.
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

const phones = [
  { name: 'phone390', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true },
  { name: 'phone360', viewport: { width: 360, height: 800 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true },
];
const sideways = { name: 'landscape', viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };

// A page on the screen, with its script errors collected.
async function open(browser, screen) {
  const context = await browser.newContext({
    viewport: screen.viewport, deviceScaleFactor: screen.deviceScaleFactor,
    hasTouch: screen.hasTouch, isMobile: screen.isMobile,
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  return { context, page, errors };
}

async function play(browser, base, screen) {
  const { context, page, errors } = await open(browser, screen);
  const dump = () => page.evaluate(() => window.virusTest.dump());
  const shot = (name) => page.screenshot({ path: path.join(shotDir, `${screen.name}_${name}.png`) });
  const tapAt = async (x, y) => {
    const [px, py] = await page.evaluate(([gx, gy]) => window.virusTest.toPage(gx, gy), [x, y]);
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

// The phone's layout, measured from the page: the game fills the width and sits low, the
// backdrop reaches every edge, each control and human takes a touch 22 CSS px from its middle
// in every direction, no text is under 12 CSS px, the overlay's buttons are 44 CSS px, and taps
// in the space around the game and between humans act.
async function phoneLayout(browser, base, screen) {
  const { context, page, errors } = await open(browser, screen);
  await page.goto(`${base}?test=1`);
  await page.waitForFunction(() => window.virusTest && window.virusTest.timing.firstFrame > 0, null, { timeout: 30000 });
  const vp = screen.viewport;
  const v = await page.evaluate(() => window.virusTest.view());
  const report = {};
  // As wide as the phone, its bottom within thumb reach (the lowest fifth of the screen).
  assert.ok(W * v.scale >= vp.width - 1, `the game is as wide as the phone (${W * v.scale})`);
  const bottomGap = vp.height - (v.offY + H * v.scale);
  assert.ok(bottomGap >= 0 && bottomGap <= vp.height * 0.2, `the game sits low (${bottomGap} px under it)`);
  report.gameShare = (W * v.scale * H * v.scale) / (vp.width * vp.height);
  const dump = () => page.evaluate(() => window.virusTest.dump());
  const show = (room) => page.evaluate((r) => window.virusTest.run(`room ${r}\nframes 30`), room);
  const corners = () => page.evaluate(() => {
    const c = document.getElementById('game');
    const g = c.getContext('2d');
    const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
    return [at(1, 1), at(c.width - 2, 1), at(1, c.height - 2), at(c.width - 2, c.height - 2), at(c.width >> 1, 1)];
  });

  let smallest = Infinity;
  let targets = 0;
  for (const room of ['room_menu', 'room_county', 'room_game', 'room_lost', 'room_win']) {
    await show(room);
    await page.waitForTimeout(150);
    // The backdrop to every edge: no flat letterbox colour anywhere at the rim.
    for (const px of await corners()) assert.notDeepEqual(px, [24, 32, 28], `${room}: the rim shows the backdrop`);
    for (const t of await page.evaluate(() => window.virusTest.texts())) smallest = Math.min(smallest, t.css);
    const probe = await page.evaluate(() => window.virusTest.touch(0, 0));
    const controls = probe.pressable.filter((e) => e.visible && e.x >= 0 && e.x <= W && e.y >= 0 && e.y <= H);
    for (const e of controls) {
      const [cx, cy] = await page.evaluate(([x, y]) => window.virusTest.toPage(x, y), [e.x, e.y]);
      for (const [dx, dy] of [[-21, 0], [21, 0], [0, -21], [0, 21]]) {
        const t = await page.evaluate(([x, y]) => window.virusTest.touch(x, y), [cx + dx, cy + dy]);
        assert.ok(t.hits, `${room}: a touch ${dx},${dy} CSS px from ${e.kind} at ${e.x},${e.y} lands on nothing`);
        // Off its middle a touch may land on a neighbour nearer to it, never on nothing.
        const own = t.on.some((o) => o.kind === e.kind && o.x === e.x && o.y === e.y);
        const crowded = controls.some((o) => o !== e && Math.hypot(o.x - e.x, o.y - e.y) * v.scale < 44 + Math.max(o.w, o.h) * v.scale);
        assert.ok(own || crowded, `${room}: a touch ${dx},${dy} from ${e.kind} went to ${t.on.map((o) => o.kind)}`);
        ++targets;
      }
    }
  }
  assert.ok(smallest >= 12, `the smallest text is ${smallest.toFixed(1)} CSS px`);
  report.smallestText = smallest;
  report.targets = targets;

  // The console's prompt: its buttons and text at their sizes on the page.
  await show('room_menu');
  await page.evaluate(() => window.virusTest.run('frames 10'));
  const tapGame = async (x, y) => {
    const [px, py] = await page.evaluate(([gx, gy]) => window.virusTest.toPage(gx, gy), [x, y]);
    await page.touchscreen.tap(px, py);
  };
  const code = (await dump()).instances.find((e) => e.kind === 'o_code');
  await waitFor('the console prompt', async () => {
    await tapGame(code.x, code.y);
    return page.locator('[data-dialog=integer]').isVisible({ timeout: 500 }).catch(() => false);
  });
  const sizes = await page.evaluate(() => {
    const panel = document.querySelector('[data-dialog=integer]');
    const buttons = [...panel.querySelectorAll('button')].map((b) => b.getBoundingClientRect())
      .map((r) => Math.min(r.width, r.height));
    const ui = window.virusTest.view().ui;
    const text = [...panel.querySelectorAll('p, button, input')].map((e) => parseFloat(getComputedStyle(e).fontSize) * ui);
    const body = parseFloat(getComputedStyle(panel.querySelector('.body')).fontSize) * ui;
    return { button: Math.min(...buttons), text: Math.min(...text), body };
  });
  assert.ok(sizes.button >= 44, `the prompt's smallest button is ${sizes.button} CSS px`);
  assert.ok(sizes.text >= 12 && sizes.body >= 15.5, `the prompt's text: ${JSON.stringify(sizes)}`);
  report.dialog = sizes;
  await page.locator('[data-dialog=integer] [data-back]').tap();
  await page.locator('[data-dialog=integer]').waitFor({ state: 'detached', timeout: 3000 });

  // A tap in the space above the game acts on its top edge: above RU, the language changes.
  await show('room_menu');
  let d = await dump();
  const ru = d.instances.find((e) => e.kind === (d.state.lang === 2 ? 'o_en_help' : 'o_ru_help'));
  assert.ok(ru, 'the menu has its language buttons');
  {
    const lang = d.state.lang;
    const [px] = await page.evaluate(([x, y]) => window.virusTest.toPage(x, y), [ru.x, ru.y]);
    await waitFor('the language to change from a tap above the game', async () => {
      await page.touchscreen.tap(px, Math.max(2, v.offY - 30));
      await page.waitForTimeout(150);
      return (await dump()).state.lang !== lang;
    }, 5000, 300);
  }
  // ... and below it, on its bottom edge: under the help button, the help screen opens.
  d = await dump();
  const help = d.instances.find((e) => e.kind === 'o_help');
  assert.ok(help, 'the menu has its help button');
  const [hx] = await page.evaluate(([x, y]) => window.virusTest.toPage(x, y), [help.x, help.y]);
  await waitFor('the help screen from a tap below the game', async () => {
    await page.touchscreen.tap(hx, Math.min(vp.height - 2, v.offY + H * v.scale + bottomGap / 2));
    await page.waitForTimeout(150);
    return (await dump()).room === 'room_help';
  }, 5000, 300);

  // A near miss on the crowd: between two humans of a row, the nearer one is infected.
  await page.evaluate(() => window.virusTest.run('room room_game\nframes 20'));
  d = await dump();
  const humans = d.instances.filter((e) => e.kind === 'o_human');
  let pair = null;
  for (const a of humans) for (const b of humans) {
    if (a !== b && Math.abs(a.y - b.y) < 1 && b.x > a.x && (!pair || b.x - a.x < pair[1].x - pair[0].x)) pair = [a, b];
  }
  assert.ok(pair, 'two humans side by side');
  const gapX = (pair[0].x + pair[1].x) / 2 - 1;
  const miss = await page.evaluate(([x, y]) => window.virusTest.toPage(x, y), [gapX, pair[0].y]);
  const between = await page.evaluate(([x, y]) => window.virusTest.touch(x, y, true), miss);
  assert.ok(!between.hits, 'the point between the two humans is on neither (for a mouse)');
  const toxic = d.state.toxic;
  await waitFor('an infection from a tap between two humans', async () => {
    await page.touchscreen.tap(...miss);
    await page.waitForTimeout(150);
    return (await dump()).state.toxic < toxic;
  }, 5000, 300);
  await page.screenshot({ path: path.join(shotDir, `${screen.name}_near_miss.png`) });
  assert.deepEqual(errors, [], 'no script errors');
  await context.close();
  return report;
}

// On its side a phone is asked to turn.
async function landscape(browser, base) {
  const context = await browser.newContext({
    viewport: sideways.viewport, deviceScaleFactor: sideways.deviceScaleFactor, hasTouch: true, isMobile: true,
  });
  const page = await context.newPage();
  await page.goto(`${base}?test=1`);
  await page.waitForFunction(() => window.virusTest && window.virusTest.timing.firstFrame > 0, null, { timeout: 30000 });
  assert.ok(await page.locator('.turn-note').isVisible(), 'the page asks to turn the phone');
  await page.screenshot({ path: path.join(shotDir, 'landscape.png') });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForTimeout(100);
  assert.ok(!(await page.locator('.turn-note').isVisible()), 'upright, the game shows');
  await context.close();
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
  for (const screen of phones) {
    try {
      const r = await phoneLayout(browser, base, screen);
      console.log(`ok   ${screen.name}: layout (game ${(100 * r.gameShare).toFixed(1)} % of the screen, backdrop to the edges), ` +
        `${r.targets} touch probes, smallest text ${r.smallestText.toFixed(1)} CSS px, dialog buttons ${r.dialog.button.toFixed(0)} px, ` +
        'taps above, below and between humans');
    } catch (e) {
      ++failed;
      console.log(`FAIL ${screen.name} layout: ${e.stack || e}`);
    }
  }
  try {
    await landscape(browser, base);
    console.log('ok   landscape: the phone is asked to turn');
  } catch (e) {
    ++failed;
    console.log(`FAIL landscape: ${e.stack || e}`);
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
