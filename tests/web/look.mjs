// Screenshots of the page at phone sizes, for a person to look at: the menu, the country
// screen, an outbreak and a dialog. Usage: node look.mjs SITE_DIR OUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import { launchChromium } from './harness.mjs';
import { serve } from './serve.mjs';

const [siteDir, outDir] = process.argv.slice(2);
fs.mkdirSync(outDir, { recursive: true });
const server = await serve(siteDir, 0, '127.0.0.1');
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();
const sizes = [[390, 844], [360, 800], [844, 390], [1280, 720]];
const rooms = (process.env.ROOMS || 'room_menu,room_county,room_game,room_lvl_15,room_lost').split(',');
for (const [w, h] of sizes) {
  const phone = w < 900;
  const ctx = await browser.newContext({ viewport: { width: w, height: h }, deviceScaleFactor: phone ? 3 : 1, hasTouch: phone, isMobile: phone });
  const page = await ctx.newPage();
  page.on('console', (m) => console.log('console:', m.text()));
  page.on('pageerror', (e) => console.log('error:', e.message));
  await page.goto(`${base}?test=1`);
  await page.waitForFunction(() => window.virusTest && window.virusTest.timing.firstFrame > 0, null, { timeout: 30000 });
  for (const room of rooms) {
    await page.evaluate((r) => window.virusTest.run(`room ${r}\nframes 40`), room);
    await page.waitForTimeout(400);
    await page.screenshot({ path: path.join(outDir, `${w}x${h}_${room}.png`), scale: 'css' });
  }
  await ctx.close();
}
await browser.close();
server.close();
