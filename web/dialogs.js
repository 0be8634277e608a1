// The overlays in the game's style: dialogs, the closing screen and notes. They lie over the
// whole window (a tap anywhere reaches them), laid out in the game's pixels at view.ui.
import { run } from './shared.js';
import { stage } from './layout.js';
import { images } from './images.js';
import { startAudio } from './sound.js';

export function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

export function overlay() {
  const back = el('div', 'veil');
  stage.appendChild(back);
  run.modalOpen = true;
  return back;
}

export function closeOverlay(back) {
  back.remove();
  run.modalOpen = stage.querySelector('.veil') !== null;
}

export function button(label, primary, onPress) {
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
export function yesNo(text, extra) {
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
    const no = button(noLabel || 'No', true, () => done(0));
    no.dataset.back = '';
    row.append(no,
               button(yesLabel || 'Yes', false, () => done(1)));
    panel.appendChild(row);
    back.appendChild(panel);
  });
}

// The console's prompt: the phone's numeric keyboard on the field, and the on-screen keypad.
export function integer(text, defaultAnswer) {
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
    const cancel = button('Cancel', false, () => done(NaN));
    cancel.dataset.back = '';
    row.append(cancel, ok);
    panel.appendChild(row);
    back.appendChild(panel);
    show();
    // A keyboard is typed into at once; a phone shows its keypad first and its own numeric
    // keyboard when the field is touched.
    if (matchMedia('(pointer: fine)').matches) field.focus({ preventScroll: true });
  });
}

export function message(text) {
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
    row.firstChild.dataset.back = '';
    panel.appendChild(row);
    back.appendChild(panel);
  });
}

// Where the game ends: saved, and started again from the save by a tap.
export function closing() {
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

export function toast(text, kind = '') {
  const t = el('div', kind ? `toast ${kind}` : 'toast', text);
  stage.appendChild(t);
  t.addEventListener('click', () => t.remove());
  setTimeout(() => t.remove(), 12000);
}

