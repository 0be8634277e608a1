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
  const timing = { start: performance.now(), firstFrame: 0, frameScript: [] };

  let dpr = 1;
  let scale = 1;
  let offX = 0;
  let offY = 0;
  let running = false; // the game's runtime is up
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
    if (running) Module._web_invalidate();
  }

  // --- Images: the packed SVGs, decoded once, rasterised at the size they are drawn. ---

  const images = new Map(); // name -> HTMLImageElement (decoded)
  const rasters = new Map(); // name@w x h -> canvas
  const MAX_RASTERS = 800;

  // Loaded on first use (loading all of them first would hold the first frame for seconds on
  // a slow phone); the frame that missed one is painted again once it is in.
  const loading = new Set();
  let missing = 0;
  function loadImage(name) {
    if (images.has(name) || loading.has(name)) return;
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
      if (running) Module._web_invalidate();
    };
    img.onerror = () => loading.delete(name);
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

  function raster(name, pw, ph) {
    const key = `${name}@${pw}x${ph}`;
    let r = rasters.get(key);
    if (r) return r;
    const img = images.get(name);
    if (!img) {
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
    for (const s of sounds.values()) {
      s.buffer = audio.createBuffer(1, Math.max(1, s.samples.length), s.rate);
      s.buffer.copyToChannel(s.samples, 0);
    }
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

  function leaderboard(json) {
    const data = JSON.parse(json);
    return new Promise((resolve) => {
      const back = overlay();
      const panel = el('div', 'panel boards');
      panel.dataset.dialog = 'leaderboard';
      panel.appendChild(el('h1', '', 'Leaderboards'));
      panel.appendChild(el('p', 'soft', data.player ? 'Player: ' + data.player : 'Not logged in'));
      for (const board of data.boards) {
        panel.appendChild(el('h2', '', board.title));
        if (!board.rows.length) panel.appendChild(el('p', 'soft indent', 'No scores yet'));
        board.rows.slice(0, 6).forEach((row, i) => {
          const line = el('div', 'score');
          line.append(el('span', 'soft', `${i + 1}.`), el('b', '', row.value), el('span', 'soft', row.date));
          panel.appendChild(line);
        });
      }
      panel.appendChild(el('p', 'soft centre', 'Press anywhere to close'));
      back.appendChild(panel);
      back.addEventListener('click', () => {
        closeOverlay(back);
        resolve(0);
      });
    });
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

  // --- What the game calls. ---

  Module.page = {
    begin() {
      missing = 0;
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
    },
    end() {
      ctx.restore();
      if (!timing.firstFrame && missing === 0) {
        timing.firstFrame = performance.now();
        loadTheRest();
      }
    },
    image(name, x, y, w, h, alpha, angle, flipX, flipY) {
      const k = scale * dpr;
      const r = raster(name, Math.max(1, Math.round(w * k)), Math.max(1, Math.round(h * k)));
      if (!r) return;
      ctx.globalAlpha = alpha;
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
    },
    // Line breaks start a new line under the first; blanks are kept as they stand.
    text(text, size, r, g, b, x, y) {
      if (!text) return;
      const m = fontMetrics(size);
      ctx.font = `${size}px ${FONT}`;
      ctx.textBaseline = 'alphabetic';
      ctx.fillStyle = `rgb(${r},${g},${b})`;
      const lines = text.split('\n');
      for (let i = 0; i < lines.length; ++i) {
        const line = lines[i].replace(/\r$/, '');
        if (line) ctx.fillText(line, x, y + i * m.skip + m.ascent);
      }
    },
    rect(x, y, w, h, r, g, b) {
      ctx.fillStyle = `rgb(${r},${g},${b})`;
      // At least one screen pixel, so thin borders never vanish.
      const min = 1 / (scale * dpr);
      ctx.fillRect(x, y, Math.max(w, min), Math.max(h, min));
    },
    particle(shape, x, y, w, h, alpha, r, g, b) {
      const t = tintedShape(shape, r, g, b);
      if (!t) return;
      ctx.globalAlpha = alpha;
      ctx.drawImage(t, x - w / 2, y - h / 2, w, h);
      ctx.globalAlpha = 1;
    },
    shape(shape, w, h, alpha) {
      shapes[shape] = { width: w, height: h, alpha: new Float32Array(alpha) };
    },
    addSound(name, samples, rate) {
      sounds.set(name, { samples: new Float32Array(samples), rate, buffer: null });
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
      if (kind === 'leaderboard') return leaderboard(text);
      return message(text);
    },
    flush,
    closing,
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

  function tick(now) {
    requestAnimationFrame(tick);
    if (busy || document.hidden) return;
    busy = true;
    const t0 = performance.now();
    Promise.resolve(Module.ccall('web_frame', null, ['number'], [now], { async: true }))
      .then(() => {
        const ms = performance.now() - t0;
        if (timing.frameScript.length < 100000 && ms < 50) timing.frameScript.push(ms);
        busy = false;
      });
  }

  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      if (audio) audio.suspend();
      flush();
    } else {
      if (audio) audio.resume();
      if (running) Module._web_resume();
    }
  });
  window.addEventListener('pagehide', flush);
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
  Module.onRuntimeInitialized = () => {
    timing.runtime = performance.now();
    const font = new FontFace(FONT, 'url(game-font.ttf)');
    document.fonts.add(font);
    const fontReady = font.load().catch(() => {}).then(() => { timing.font = performance.now(); });
    fontReady.then(() => {
      timing.assets = performance.now();
      metrics.clear();
      layout();
      Module.callMain([]);
      running = true;
      if (testMode) exposeTestHook();
      requestAnimationFrame(tick);
    });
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
    };
  }

  layout();
  window.Module = Module;
})();
