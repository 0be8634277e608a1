// The page's side of the browser backend: canvas drawing, pointer and key input, Web Audio,
// the dialog overlay, the browser's storage and the frame loop. The game (virus.js, loaded
// after this file) calls Module.page.*; this file calls the game's exported web_* functions.
'use strict';

var Module = window.Module || {};

(function () {
  const W = 600;
  const H = 800;
  const LETTERBOX = 'rgb(24,32,28)';
  const SCREEN_CLEAR = 'rgb(236,244,238)';
  const FONT = 'GameFont';
  const params = new URLSearchParams(location.search);
  const testMode = params.get('test') === '1';

  const canvas = document.getElementById('game');
  const ctx = canvas.getContext('2d', { alpha: false });
  const stage = document.getElementById('stage');
  const timing = { start: performance.now(), firstFrame: 0, frameScript: [], paints: 0, paintedShare: 0 };

  let dpr = 1;
  let scale = 1;
  let offX = 0;
  let offY = 0;
  let running = false; // the game's runtime is up
  let refused = false; // the game refused to start
  let busy = false; // a frame (or a dialog inside it) or a test run is in progress
  let modalOpen = false;

  // --- Letterboxed layout at the screen's own pixel density. ---

  function layout() {
    dpr = window.devicePixelRatio || 1;
    const cw = window.innerWidth;
    const ch = window.innerHeight;
    canvas.width = Math.max(1, Math.round(cw * dpr));
    canvas.height = Math.max(1, Math.round(ch * dpr));
    canvas.style.width = cw + 'px';
    canvas.style.height = ch + 'px';
    scale = Math.min(cw / W, ch / H);
    offX = (cw - W * scale) / 2;
    offY = (ch - H * scale) / 2;
    stage.style.transform = `translate(${offX}px, ${offY}px) scale(${scale})`;
    rasters.clear();
    repaintAll = true;
    if (running) Module._web_invalidate();
  }

  // --- Images: the packed SVGs, decoded once, rasterised at the size they are drawn. ---

  const images = new Map(); // name -> HTMLImageElement (decoded)
  const rasters = new Map(); // name@w x h -> canvas
  const MAX_RASTERS = 800;

  // Loaded on first use (loading all of them first would hold the first frame for seconds on
  // a slow phone); the frame that missed one is painted again once it is in.
  const loading = new Set();
  const wanted = new Set(); // asked for by a painted frame before they were in
  let missing = 0;
  const failed = new Set(); // files that would not decode: not asked for again
  function loadImage(name) {
    if (images.has(name) || loading.has(name) || failed.has(name)) return;
    let bytes;
    try {
      bytes = Module.FS.readFile(`/assets/images/${name}.svg`);
    } catch (e) {
      return;
    }
    loading.add(name);
    const img = new Image();
    img.onload = () => {
      loading.delete(name);
      images.set(name, img);
      // A frame that missed images is painted again once all of them are in (not on each one,
      // nor for those loaded ahead).
      if (wanted.delete(name) && wanted.size === 0 && running) Module._web_invalidate();
    };
    img.onerror = () => {
      loading.delete(name);
      failed.add(name);
      if (wanted.delete(name) && wanted.size === 0 && running) Module._web_invalidate();
    };
    img.src = URL.createObjectURL(new Blob([bytes], { type: 'image/svg+xml' }));
  }

  // Once the first frame is whole, the rest come in the background, a few at a time.
  function loadTheRest() {
    const names = Module.FS.readdir('/assets/images').filter((f) => f.endsWith('.svg'))
      .map((f) => f.slice(0, -4)).filter((n) => !images.has(n));
    const next = () => {
      if (loading.size < 4) for (let i = 0; i < 4 && names.length; ++i) loadImage(names.shift());
      if (names.length) setTimeout(next, 30);
    };
    next();
  }

  // Asks for every image the frame draws; true when all of them are in.
  function firstImagesIn() {
    let all = true;
    for (const op of ops) {
      if (op[0] !== IMAGE || images.has(op[1])) continue;
      wanted.add(op[1]);
      loadImage(op[1]);
      // A name with no file, or one that failed, never comes in: it is left out.
      if (loading.has(op[1])) all = false;
    }
    return all;
  }

  function raster(name, pw, ph) {
    const key = `${name}@${pw}x${ph}`;
    let r = rasters.get(key);
    if (r) return r;
    const img = images.get(name);
    if (!img) {
      wanted.add(name);
      loadImage(name);
      ++missing;
      return null;
    }
    if (rasters.size >= MAX_RASTERS) rasters.clear();
    r = document.createElement('canvas');
    r.width = pw;
    r.height = ph;
    r.getContext('2d').drawImage(img, 0, 0, pw, ph);
    rasters.set(key, r);
    return r;
  }

  // --- Particle shapes, tinted once per colour. ---

  const shapes = [];
  const tinted = new Map();

  function tintedShape(shape, r, g, b) {
    const key = `${shape}:${r},${g},${b}`;
    let c = tinted.get(key);
    if (c) return c;
    const s = shapes[shape];
    if (!s) return null;
    c = document.createElement('canvas');
    c.width = s.width;
    c.height = s.height;
    const cx = c.getContext('2d');
    const data = cx.createImageData(s.width, s.height);
    for (let i = 0; i < s.alpha.length; ++i) {
      data.data[i * 4] = r;
      data.data[i * 4 + 1] = g;
      data.data[i * 4 + 2] = b;
      data.data[i * 4 + 3] = Math.round(s.alpha[i] * 255);
    }
    cx.putImageData(data, 0, 0);
    tinted.set(key, c);
    return c;
  }

  // --- Text metrics per size: the line's top is at y, its baseline one ascent below. ---

  const metrics = new Map();
  function fontMetrics(size) {
    let m = metrics.get(size);
    if (m) return m;
    ctx.font = `${size}px ${FONT}`;
    const t = ctx.measureText('Hg');
    const ascent = t.fontBoundingBoxAscent ?? size * 0.9;
    const descent = t.fontBoundingBoxDescent ?? size * 0.25;
    m = { ascent, skip: ascent + descent };
    metrics.set(size, m);
    return m;
  }

  // --- Sound through Web Audio, started by the first tap (the browsers' autoplay rule). ---

  const sounds = new Map(); // name -> { samples, rate, buffer }
  let audio = null;
  let gain = null;
  let volume = 1;
  const playing = new Set();

  function startAudio() {
    if (audio) {
      if (audio.state === 'suspended' && !document.hidden) audio.resume();
      return;
    }
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    audio = new AC();
    gain = audio.createGain();
    gain.gain.value = volume;
    gain.connect(audio.destination);
    for (const s of sounds.values()) makeBuffer(s);
  }

  function makeBuffer(s) {
    s.buffer = audio.createBuffer(1, Math.max(1, s.samples.length), s.rate);
    s.buffer.copyToChannel(s.samples, 0);
  }

  // Offline play after the first visit; registered once the game is on screen, so that the
  // worker's own copy of the site does not compete with the first load.
  function registerWorker() {
    if ('serviceWorker' in navigator && location.protocol !== 'file:')
      navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  // --- Storage: /data lives in IndexedDB; every save is flushed there at once. ---

  let storageWarned = false;
  let syncing = false;
  let syncAgain = false;

  function storageFailed(err) {
    console.warn('virus: storage', err);
    if (storageWarned) return;
    storageWarned = true;
    toast('This browser will not keep the game\'s progress (private mode, or its storage is full). ' +
      'You can play on, but what you win now is lost when the page closes.');
  }

  function flush() {
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    Module.FS.syncfs(false, (err) => {
      syncing = false;
      if (err) storageFailed(err);
      if (syncAgain) {
        syncAgain = false;
        flush();
      }
    });
  }

  // --- Overlays in the game's style: dialogs, the leaderboard, the closing screen. ---

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function overlay() {
    const back = el('div', 'veil');
    stage.appendChild(back);
    modalOpen = true;
    return back;
  }

  function closeOverlay(back) {
    back.remove();
    modalOpen = stage.querySelector('.veil') !== null;
  }

  function button(label, primary, onPress) {
    const b = el('button', primary ? 'btn primary' : 'btn', label);
    b.type = 'button';
    b.addEventListener('click', (e) => {
      e.stopPropagation();
      onPress();
    });
    return b;
  }

  // `extra` is "detail<TAB>yes<TAB>no": the line under the question and the two answers in the
  // player's language. No, the safe answer, is the default that Enter gives.
  function yesNo(text, extra) {
    const [detail = '', yesLabel = 'Yes', noLabel = 'No'] = (extra || '').split('\t');
    return new Promise((resolve) => {
      const back = overlay();
      const panel = el('div', 'panel');
      panel.dataset.dialog = 'yes_no';
      panel.appendChild(el('p', 'body', text));
      if (detail) panel.appendChild(el('p', 'detail', detail));
      const row = el('div', 'row');
      const done = (v) => {
        document.removeEventListener('keydown', keys, true);
        closeOverlay(back);
        resolve(v);
      };
      const keys = (e) => {
        if (e.key === 'Escape') done(0);
        if (e.key === 'Enter') done(0);
        e.stopPropagation();
      };
      document.addEventListener('keydown', keys, true);
      row.append(button(noLabel || 'No', true, () => done(0)),
                 button(yesLabel || 'Yes', false, () => done(1)));
      panel.appendChild(row);
      back.appendChild(panel);
    });
  }

  // The console's prompt: the phone's numeric keyboard on the field, and the on-screen keypad.
  function integer(text, defaultAnswer) {
    const MAX_DIGITS = 11;
    return new Promise((resolve) => {
      const back = overlay();
      const panel = el('div', 'panel');
      panel.dataset.dialog = 'integer';
      panel.appendChild(el('p', 'body', text));
      const field = el('input', 'field');
      field.type = 'text';
      field.inputMode = 'numeric';
      field.autocomplete = 'off';
      field.setAttribute('aria-label', 'Number');
      let entry = String(Math.round(defaultAnswer));
      if (!/^-?\d+$/.test(entry)) entry = '0';
      let fresh = true; // the default is replaced by the first digit typed
      const digits = () => entry.replace('-', '').length;
      const show = () => {
        field.value = entry;
        field.classList.toggle('fresh', fresh);
        ok.classList.toggle('primary', digits() > 0);
      };
      const type = (id) => {
        if (id >= 0 && id <= 9) {
          if (fresh) entry = '';
          fresh = false;
          if (digits() >= MAX_DIGITS) return;
          if (entry === '0') entry = '';
          if (entry === '-0') entry = '-';
          entry += String(id);
        } else if (id === 10) {
          if (fresh) entry = '';
          fresh = false;
          entry = entry.startsWith('-') ? entry.slice(1) : '-' + entry;
        } else if (id === 11) {
          fresh = false;
          entry = entry.slice(0, -1);
        }
        show();
      };
      const done = (v) => {
        closeOverlay(back);
        resolve(v);
      };
      const accept = () => {
        if (digits() > 0) done(Number(entry));
      };
      field.addEventListener('beforeinput', (e) => {
        e.preventDefault();
        if (e.inputType.startsWith('delete')) type(11);
        for (const c of e.data || '') {
          if (c >= '0' && c <= '9') type(c.charCodeAt(0) - 48);
          if (c === '-') type(10);
        }
      });
      field.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Enter') accept();
        if (e.key === 'Escape') done(NaN);
      });
      panel.appendChild(field);
      const pad = el('div', 'keypad');
      const labels = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '\u2212', '0', '\u2190'];
      const ids = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 11];
      labels.forEach((l, i) => {
        const k = button(l, false, () => type(ids[i]));
        k.dataset.key = String(ids[i]);
        pad.appendChild(k);
      });
      panel.appendChild(pad);
      const row = el('div', 'row');
      const ok = button('OK', true, accept);
      row.append(button('Cancel', false, () => done(NaN)), ok);
      panel.appendChild(row);
      back.appendChild(panel);
      show();
      // A keyboard is typed into at once; a phone shows its keypad first and its own numeric
      // keyboard when the field is touched.
      if (matchMedia('(pointer: fine)').matches) field.focus({ preventScroll: true });
    });
  }

  function message(text) {
    return new Promise((resolve) => {
      const back = overlay();
      const panel = el('div', 'panel');
      panel.dataset.dialog = 'message';
      const body = el('div', 'scroll');
      body.appendChild(el('p', 'body', text));
      panel.appendChild(body);
      const row = el('div', 'row');
      row.appendChild(button('OK', true, () => {
        document.removeEventListener('keydown', keys, true);
        closeOverlay(back);
        resolve(0);
      }));
      const keys = (e) => {
        if (e.key === 'Enter' || e.key === 'Escape') row.firstChild.click();
        e.stopPropagation();
      };
      document.addEventListener('keydown', keys, true);
      panel.appendChild(row);
      back.appendChild(panel);
    });
  }

  // The shared boards while the server answers, else the ones kept on this device; the
  // panel says which it shows.
  async function leaderboard(json) {
    const data = JSON.parse(json);
    const shared = board && board.enabled ? await board.view() : null;
    return new Promise((resolve) => {
      const back = overlay();
      const panel = el('div', 'panel boards');
      panel.dataset.dialog = 'leaderboard';
      panel.dataset.shows = shared ? 'shared' : 'local';
      if (shared) {
        panel.appendChild(el('h1', '', 'Shared leaderboard'));
        showShared(panel, shared, data.boards.map((b) => b.title));
      } else {
        panel.appendChild(el('h1', '', 'Leaderboards'));
        if (board && board.enabled) panel.appendChild(el('p', 'soft', 'Offline: scores on this machine'));
        panel.appendChild(el('p', 'soft', data.player ? 'Player: ' + data.player : 'Not logged in'));
        for (const b of data.boards) {
          panel.appendChild(el('h2', '', b.title));
          if (!b.rows.length) panel.appendChild(el('p', 'soft indent', 'No scores yet'));
          b.rows.slice(0, 6).forEach((row, i) => {
            const line = el('div', 'score');
            line.append(el('span', 'soft', `${i + 1}.`), el('b', '', row.value), el('span', 'soft', row.date));
            panel.appendChild(line);
          });
        }
      }
      panel.appendChild(el('p', 'soft centre', 'Press anywhere to close'));
      back.appendChild(panel);
      back.addEventListener('click', () => {
        closeOverlay(back);
        resolve(0);
      });
    });
  }

  // Each board: its top ten, then (when the player is not among them) the player's row with
  // its neighbours. A player shows as the virus name and the server's tag.
  function showShared(panel, shared, titles) {
    const scroll = el('div', 'scroll');
    shared.boards.forEach((b, i) => {
      scroll.appendChild(el('h2', '', titles[i] || b.board));
      if (!b.top.length) scroll.appendChild(el('p', 'soft indent', 'No scores yet'));
      const row = (r) => {
        const line = el('div', r.me ? 'score me' : 'score');
        const name = `${names[r.name_id - 1] || ''} ${r.tag}`.trim();
        line.append(el('span', 'soft', `${r.rank}.`), el('span', '', name), el('b', '', String(r.score)));
        scroll.appendChild(line);
      };
      // A server that does not mark the player in its top rows: the row of the same rank and
      // tag as the player's own is theirs.
      const mine = b.around.find((r) => r.me);
      const top = b.top.map((r) => (mine && r.rank === mine.rank && r.tag === mine.tag ? { ...r, me: true } : r));
      top.forEach(row);
      if (!top.some((r) => r.me)) {
        // The rows around the player that the top ten has not shown already.
        const last = top.length ? top[top.length - 1].rank : 0;
        const rest = b.around.filter((r) => r.rank > last);
        if (rest.length && rest[0].rank > last + 1) scroll.appendChild(el('p', 'soft indent', '\u2026'));
        rest.forEach(row);
      }
    });
    panel.appendChild(scroll);
  }

  // Where the game ends: saved, and started again from the save by a tap.
  function closing() {
    return new Promise((resolve) => {
      const back = overlay();
      back.classList.add('closing');
      const panel = el('div', 'panel');
      panel.dataset.dialog = 'closing';
      const logo = images.get('s_logo');
      if (logo) {
        const img = el('img', 'logo');
        img.src = logo.src;
        img.alt = '';
        panel.appendChild(img);
      }
      panel.appendChild(el('p', 'body centre', 'Your virus is saved.'));
      panel.appendChild(el('p', 'soft centre', 'Tap to play again'));
      back.appendChild(panel);
      back.addEventListener('click', () => {
        closeOverlay(back);
        startAudio();
        resolve();
      });
    });
  }

  function toast(text) {
    const t = el('div', 'toast', text);
    stage.appendChild(t);
    t.addEventListener('click', () => t.remove());
    setTimeout(() => t.remove(), 12000);
  }

  // --- Painting: the game hands over a frame's drawing as a list of operations; only the
  // part of the canvas where the list differs from the one shown is painted again, so a small
  // change (the rising hint, a ticking number) does not repaint a whole phone-sized canvas. ---

  const IMAGE = 0;
  const TEXT = 1;
  const RECT = 2;
  const PARTICLE = 3;
  let ops = [];
  let shownOps = [];
  let repaintAll = true; // nothing shown yet, a resize, or an image that was missing
  const FULL_SHARE = 0.4; // above this share of the screen a whole repaint is as cheap

  function sameOp(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  // The logical box an operation may touch, with a margin for antialiasing and glyph overhang;
  // worked out once per operation and handed on to its unchanged twin of the next frame.
  function opBox(op) {
    if (!op.box) op.box = measureBox(op);
    return op.box;
  }
  function measureBox(op) {
    // Indexed reads rather than destructuring: this runs for many operations a frame.
    switch (op[0]) {
      case IMAGE: {
        const x = op[2], y = op[3], w = op[4], h = op[5];
        const a = (op[7] * Math.PI) / 180;
        const c = Math.abs(Math.cos(a));
        const sn = Math.abs(Math.sin(a));
        const hw = (w * c + h * sn) / 2 + 1;
        const hh = (w * sn + h * c) / 2 + 1;
        return [x - hw, y - hh, x + hw, y + hh];
      }
      case TEXT: {
        const text = op[1], size = op[2], x = op[6], y = op[7];
        const m = fontMetrics(size);
        ctx.font = `${size}px ${FONT}`;
        let width = 0;
        const lines = text.split('\n');
        for (const line of lines) width = Math.max(width, ctx.measureText(line).width);
        const pad = size * 0.3;
        return [x - pad, y - pad, x + width + pad, y + lines.length * m.skip + pad];
      }
      case RECT: {
        const x = op[1], y = op[2];
        return [x - 1, y - 1, x + Math.max(op[3], 0) + 1, y + Math.max(op[4], 0) + 1];
      }
      default: {
        const x = op[2], y = op[3], hw = op[4] / 2 + 1, hh = op[5] / 2 + 1;
        return [x - hw, y - hh, x + hw, y + hh];
      }
    }
  }

  // Where the new list differs from the shown one: the boxes of the operations that changed
  // in place, or (when operations came or went) of the stretch between the common start and
  // the common end. Elsewhere both lists paint the same operations in the same order.
  // null when so much changed that the whole frame is painted anyway (a busy outbreak).
  const MAX_CHANGED = 48;
  function same(prev, next, i, j) {
    if (!sameOp(prev[i], next[j])) return false;
    next[j].box = prev[i].box;
    return true;
  }
  function changedBoxes(prev, next) {
    const changed = [];
    if (prev.length === next.length) {
      for (let i = 0; i < next.length; ++i) {
        if (same(prev, next, i, i)) continue;
        changed.push(prev[i], next[i]);
        if (changed.length > MAX_CHANGED) return null;
      }
    } else {
      let head = 0;
      while (head < prev.length && head < next.length && same(prev, next, head, head)) ++head;
      let tail = 0;
      while (tail < prev.length - head && tail < next.length - head &&
             same(prev, next, prev.length - 1 - tail, next.length - 1 - tail)) ++tail;
      if (prev.length + next.length - 2 * (head + tail) > MAX_CHANGED) return null;
      changed.push(...prev.slice(head, prev.length - tail), ...next.slice(head, next.length - tail));
    }
    return changed.map(opBox);
  }

  // Logical boxes to whole canvas pixels inside the screen, so the clip has no soft edges.
  function toDevice(box) {
    const k = scale * dpr;
    const x0 = Math.max(0, box[0]);
    const y0 = Math.max(0, box[1]);
    const x1 = Math.min(W, box[2]);
    const y1 = Math.min(H, box[3]);
    if (x1 <= x0 || y1 <= y0) return null;
    return [Math.floor(x0 * k + offX * dpr), Math.floor(y0 * k + offY * dpr),
      Math.ceil(x1 * k + offX * dpr), Math.ceil(y1 * k + offY * dpr)];
  }

  function paintOp(op) {
    switch (op[0]) {
      case IMAGE: {
        const x = op[2], y = op[3], w = op[4], h = op[5], angle = op[7], flipX = op[8], flipY = op[9];
        const k = scale * dpr;
        const r = raster(op[1], Math.max(1, Math.round(w * k)), Math.max(1, Math.round(h * k)));
        if (!r) return;
        ctx.globalAlpha = op[6];
        if (angle === 0 && !flipX && !flipY) {
          ctx.drawImage(r, x - w / 2, y - h / 2, w, h);
        } else {
          ctx.save();
          ctx.translate(x, y);
          ctx.rotate(-angle * Math.PI / 180); // the game turns counterclockwise
          ctx.scale(flipX ? -1 : 1, flipY ? -1 : 1);
          ctx.drawImage(r, -w / 2, -h / 2, w, h);
          ctx.restore();
        }
        ctx.globalAlpha = 1;
        return;
      }
      case TEXT: {
        // Line breaks start a new line under the first; blanks are kept as they stand.
        const size = op[2], x = op[6], y = op[7];
        const m = fontMetrics(size);
        ctx.font = `${size}px ${FONT}`;
        ctx.textBaseline = 'alphabetic';
        ctx.fillStyle = `rgb(${op[3]},${op[4]},${op[5]})`;
        const lines = op[1].split('\n');
        for (let i = 0; i < lines.length; ++i) {
          const line = lines[i].replace(/\r$/, '');
          if (line) ctx.fillText(line, x, y + i * m.skip + m.ascent);
        }
        return;
      }
      case RECT: {
        ctx.fillStyle = `rgb(${op[5]},${op[6]},${op[7]})`;
        // At least one screen pixel, so thin borders never vanish.
        const min = 1 / (scale * dpr);
        ctx.fillRect(op[1], op[2], Math.max(op[3], min), Math.max(op[4], min));
        return;
      }
      default: {
        const t = tintedShape(op[1], op[7], op[8], op[9]);
        if (!t) return;
        const w = op[4], h = op[5];
        ctx.globalAlpha = op[6];
        ctx.drawImage(t, op[2] - w / 2, op[3] - h / 2, w, h);
        ctx.globalAlpha = 1;
      }
    }
  }

  function overlaps(a, b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
  }

  function paintAll() {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.fillStyle = LETTERBOX;
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    const k = scale * dpr;
    ctx.setTransform(k, 0, 0, k, offX * dpr, offY * dpr);
    ctx.fillStyle = SCREEN_CLEAR;
    ctx.fillRect(0, 0, W, H);
    ctx.save();
    ctx.beginPath();
    ctx.rect(0, 0, W, H);
    ctx.clip();
    for (const op of ops) paintOp(op);
    ctx.restore();
    timing.paintedShare = 1;
  }

  // Paints only the given logical boxes; false when a whole repaint is the better deal.
  function paintBoxes(boxes) {
    let rects = boxes.map(toDevice).filter((r) => r);
    if (!rects.length) return true;
    const screenArea = W * H * (scale * dpr) ** 2;
    let area = 0;
    for (const r of rects) area += (r[2] - r[0]) * (r[3] - r[1]);
    if (area > screenArea * FULL_SHARE) return false;
    if (rects.length > 24) {
      const u = [Infinity, Infinity, -Infinity, -Infinity];
      for (const r of rects) {
        u[0] = Math.min(u[0], r[0]); u[1] = Math.min(u[1], r[1]);
        u[2] = Math.max(u[2], r[2]); u[3] = Math.max(u[3], r[3]);
      }
      rects = [u];
      area = (u[2] - u[0]) * (u[3] - u[1]);
      if (area > screenArea * FULL_SHARE) return false;
    }
    const k = scale * dpr;
    // The same rectangles in logical pixels, to pick the operations that reach them.
    const logical = rects.map((r) => [(r[0] - offX * dpr) / k, (r[1] - offY * dpr) / k,
      (r[2] - offX * dpr) / k, (r[3] - offY * dpr) / k]);
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.beginPath();
    for (const r of rects) ctx.rect(r[0], r[1], r[2] - r[0], r[3] - r[1]);
    ctx.clip();
    ctx.setTransform(k, 0, 0, k, offX * dpr, offY * dpr);
    ctx.fillStyle = SCREEN_CLEAR;
    ctx.fillRect(0, 0, W, H);
    for (const op of ops) {
      const b = opBox(op);
      if (logical.some((r) => overlaps(r, b))) paintOp(op);
    }
    ctx.restore();
    timing.paintedShare = area / screenArea;
    return true;
  }

  // --- What the game calls. ---

  Module.page = {
    // The game refused to start (its art is missing or of another version): say so, run nothing.
    fatal(text) {
      refused = true;
      console.error('virus: ' + text);
      const note = document.createElement('p');
      note.className = 'fatal';
      note.textContent = 'The game cannot start: ' + text;
      document.body.appendChild(note);
    },
    begin(all) {
      ops = [];
      if (all) repaintAll = true;
    },
    end() {
      missing = 0;
      if (!timing.firstFrame && !firstImagesIn()) {
        // Until the first frame can be whole, painting parts of it only spends the time its
        // images need to come in.
        shownOps = ops;
        repaintAll = true;
        return;
      }
      let whole = repaintAll;
      if (!whole) {
        const boxes = changedBoxes(shownOps, ops);
        whole = !boxes || !paintBoxes(boxes);
      }
      if (whole) paintAll();
      shownOps = ops;
      // A missing image is painted where it belongs once it is in: the whole frame, as any
      // part of the screen may be waiting on one.
      repaintAll = missing > 0;
      if (!timing.firstFrame && whole && missing === 0 && fontLoaded) {
        timing.firstFrame = performance.now();
        // What the first frame did not need waits until it is on screen.
        setTimeout(() => {
          Module._web_prepare_sounds();
          loadTheRest();
          registerWorker();
        }, 0);
      }
      ++timing.paints;
    },
    image(name, x, y, w, h, alpha, angle, flipX, flipY) {
      ops.push([IMAGE, name, x, y, w, h, alpha, angle, flipX, flipY]);
    },
    text(text, size, r, g, b, x, y) {
      if (text) ops.push([TEXT, text, size, r, g, b, x, y]);
    },
    rect(x, y, w, h, r, g, b) {
      ops.push([RECT, x, y, w, h, r, g, b]);
    },
    particle(shape, x, y, w, h, alpha, r, g, b) {
      ops.push([PARTICLE, shape, x, y, w, h, alpha, r, g, b]);
    },
    shape(shape, w, h, alpha) {
      shapes[shape] = { width: w, height: h, alpha: new Float32Array(alpha) };
    },
    addSound(name, samples, rate) {
      const s = { samples: new Float32Array(samples), rate, buffer: null };
      sounds.set(name, s);
      if (audio) makeBuffer(s);
    },
    play(name) {
      const s = sounds.get(name);
      if (!audio || audio.state !== 'running' || !s || !s.buffer) return;
      const src = audio.createBufferSource();
      src.buffer = s.buffer;
      src.connect(gain);
      src.onended = () => playing.delete(src);
      playing.add(src);
      src.start();
    },
    volume(v) {
      volume = Math.min(1, Math.max(0, v));
      if (gain) gain.gain.value = volume;
    },
    stopAll() {
      for (const src of playing) {
        try { src.stop(); } catch (e) { /* already ended */ }
      }
      playing.clear();
    },
    openLink(url) {
      window.open(url, '_blank', 'noopener,noreferrer');
    },
    dialog(kind, text, defaultAnswer, extra) {
      if (kind === 'yes_no') return yesNo(text, extra);
      if (kind === 'integer') return integer(text, defaultAnswer);
      if (kind === 'leaderboard') return leaderboard(text).then(() => 0, () => 0);
      return message(text);
    },
    flush,
    closing,
    configure(virusNames, buildBoardUrl) {
      names = virusNames;
      if (!board) {
        board = window.VirusBoard.create({ url: params.get('board') || buildBoardUrl, fs: Module.FS, flush });
      }
    },
    boardPost(name, score, nameId) {
      if (board) board.post(name, score, nameId);
    },
  };

  // --- Input: pointer events (touch, pen and mouse alike) and the game's three keys. ---

  function toGame(e) {
    return [(e.clientX - offX) / scale, (e.clientY - offY) / scale];
  }
  let activePointer = null;
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    startAudio();
    if (!running || modalOpen || activePointer !== null) return;
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    activePointer = e.pointerId;
    canvas.setPointerCapture?.(e.pointerId);
    Module._web_pointer(1, ...toGame(e));
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!running || modalOpen) return;
    if (activePointer !== null && e.pointerId !== activePointer) return;
    Module._web_pointer(0, ...toGame(e));
  });
  const up = (e) => {
    if (e.pointerId !== activePointer) return;
    activePointer = null;
    if (running) Module._web_pointer(2, ...toGame(e));
  };
  canvas.addEventListener('pointerup', up);
  canvas.addEventListener('pointercancel', up);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  const KEYS = { '1': 0, ArrowUp: 1, ArrowDown: 2 };
  function onKey(e, down) {
    startAudio();
    if (!running || modalOpen || !(e.key in KEYS)) return;
    e.preventDefault();
    if (!e.repeat) Module._web_key(KEYS[e.key], down ? 1 : 0);
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));

  // --- The frame loop: the browser's animation frames; the game counts its own frames. ---

  // While frames keep changing the canvas the loop follows the display's refreshes; after a
  // run of frames that changed nothing (an idle menu) it sleeps until the game's next frame is
  // due, so the browser is not woken to draw a page that stands still.
  const QUIET_FRAMES = 10;
  let quiet = 0;
  function schedule(due) {
    if (due < 0) quiet = 0;
    else ++quiet;
    if (quiet > QUIET_FRAMES && !document.hidden) setTimeout(() => tick(performance.now()), due);
    else requestAnimationFrame(tick);
  }

  function tick(now) {
    if (busy || document.hidden) {
      requestAnimationFrame(tick);
      return;
    }
    busy = true;
    const t0 = performance.now();
    Promise.resolve(Module.ccall('web_frame', 'number', ['number'], [now], { async: true }))
      .then((due) => {
        const ms = performance.now() - t0;
        if (timing.frameScript.length < 100000 && ms < 50) timing.frameScript.push(ms);
        busy = false;
        schedule(due);
      });
  }

  // A hidden page may be closed without a word: the game saves what changed, then the
  // storage is flushed. The save may wait on the storage, so it runs between frames.
  function saveNow() {
    if (!running) {
      flush();
      return;
    }
    whenIdle()
      .then(() => {
        busy = true;
        return Promise.resolve(Module.ccall('web_save_now', null, [], [], { async: true }));
      })
      .finally(() => {
        busy = false;
        flush();
      });
  }

  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      if (audio) audio.suspend();
      saveNow();
    } else {
      if (audio) audio.resume();
      if (running) Module._web_resume();
    }
  });
  window.addEventListener('pagehide', saveNow);
  window.addEventListener('resize', layout);
  matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener?.('change', layout);

  // --- Start-up: storage in, then art and font, then the game and its loop. ---

  Module.preRun = [() => {
    const FS = Module.FS;
    FS.mkdir('/data');
    FS.mount(FS.filesystems.IDBFS, {}, '/data');
    Module.addRunDependency('storage');
    try {
      FS.syncfs(true, (err) => {
        if (err) storageFailed(err);
        Module.removeRunDependency('storage');
      });
    } catch (err) {
      storageFailed(err);
      Module.removeRunDependency('storage');
    }
    // The local leaderboard's player, where a desktop would name the user account.
    if (Module.ENV) Module.ENV.USER = 'Player';
  }];
  Module.noInitialRun = true;
  // The typeface comes in while the game loads; a frame painted before it is painted again.
  let fontLoaded = false;
  const font = new FontFace(FONT, 'url(game-font.ttf)');
  document.fonts.add(font);
  font.load().catch(() => {}).then(() => {
    timing.font = performance.now();
    fontLoaded = true;
    metrics.clear();
    repaintAll = true;
    if (running) Module._web_invalidate();
  });
  // The shared leaderboards, only where the address (?board=URL) or the build names a score
  // server.
  let board = null;
  let names = [];
  Module.onRuntimeInitialized = () => {
    timing.runtime = performance.now();
    layout();
    // ?record=1 keeps what the player does as a recording: window.virusRecording() gives its
    // text, which `virus --replay` plays back in any build.
    const recordMode = params.get('record') === '1';
    Module.callMain([...(testMode ? ['--test'] : []), ...(recordMode ? ['--record'] : [])]);
    if (refused) return;
    if (recordMode) window.virusRecording = () => Module.UTF8ToString(Module._web_recording());
    running = true;
    if (testMode) exposeTestHook();
    requestAnimationFrame(tick);
  };

  // --- The test hook, only with ?test=1. ---

  function whenIdle() {
    return new Promise((resolve) => {
      const wait = () => (busy || modalOpen ? setTimeout(wait, 10) : resolve());
      wait();
    });
  }

  function exposeTestHook() {
    window.virusTest = {
      // The state now, also while a frame waits on a dialog (a call that does not wait itself
      // may run then; ccall would take the waiting frame's promise for its own).
      dump() {
        return JSON.parse(Module.UTF8ToString(Module._web_test_dump()));
      },
      // The recording so far (with ?record=1), or an empty text.
      recording() {
        return Module.UTF8ToString(Module._web_recording());
      },
      // A save inside the scenario waits on the browser's storage, so the run may finish later.
      run(text) {
        return whenIdle().then(() => {
          busy = true;
          return Promise.resolve(Module.ccall('web_test_run', 'string', ['string'], [String(text)], { async: true }));
        }).then((reply) => {
          busy = false;
          const out = JSON.parse(reply);
          if (out && out.error) throw new Error(out.error);
          return out;
        }, (err) => {
          busy = false;
          throw err;
        });
      },
      timing,
      board: {
        online: () => board.online(),
        queued: () => board.queued(),
        tag: () => board.tag(),
        retry: () => board.retry(),
      },
      // Paints the frame shown again from scratch and counts the canvas pixels that differ:
      // what the painting of changed parts leaves on screen must be the whole picture.
      repaintDiffers() {
        const grab = () => ctx.getImageData(0, 0, canvas.width, canvas.height).data;
        const paintedShare = timing.paintedShare;
        const before = grab();
        paintAll();
        const after = grab();
        // Blending the same pixels under another clip may round a channel by one; a stale or
        // missing part differs by far more.
        let differ = 0;
        let rounded = 0;
        for (let i = 0; i < before.length; i += 4) {
          const most = Math.max(Math.abs(before[i] - after[i]), Math.abs(before[i + 1] - after[i + 1]),
            Math.abs(before[i + 2] - after[i + 2]));
          if (most > 2) ++differ;
          else if (most > 0) ++rounded;
        }
        return { differ, rounded, paintedShare };
      },
    };
  }

  layout();
  window.Module = Module;
})();
