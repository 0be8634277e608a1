// The page's own controls, in the space the game leaves: sound on/off, and pause during an
// outbreak (it stops the frame loop as a hidden page does). The system's back gesture acts as
// the game's Back, and a phone on its side is asked to turn.
import { Module, run } from './shared.js';
import { MIN_TARGET, onLayout, view } from './layout.js';
import { onSound, setSoundOn, soundOn, startAudio } from './sound.js';
import { buzz, setSetting, setting } from './device.js';
import { resumeLoop } from './loop.js';
import { closeOverlay, el, overlay } from './dialogs.js';

const bar = el('div', 'controls');
bar.id = 'controls';
const soundBtn = el('button', 'ctl');
soundBtn.type = 'button';
const pauseBtn = el('button', 'ctl', '\u275a\u275a');
pauseBtn.type = 'button';
pauseBtn.setAttribute('aria-label', 'Pause');
// The coach's tips on or off, kept by this device.
const coachBtn = el('button', 'ctl', '?');
coachBtn.type = 'button';
bar.append(soundBtn, coachBtn, pauseBtn);
document.body.appendChild(bar);

const turn = el('div', 'turn-note');
turn.append(el('div', 'turn-icon', '\u21bb'), el('p', '', 'Turn your phone upright to play'),
  el('p', '', '\u041f\u043e\u0432\u0435\u0440\u043d\u0438\u0442\u0435 \u0442\u0435\u043b\u0435\u0444\u043e\u043d \u0432\u0435\u0440\u0442\u0438\u043a\u0430\u043b\u044c\u043d\u043e'));
document.body.appendChild(turn);

function showSound() {
  const on = soundOn();
  soundBtn.textContent = on ? '\u266a' : '\u266a\u0338';
  soundBtn.classList.toggle('off', !on);
  soundBtn.setAttribute('aria-label', on ? 'Sound off' : 'Sound on');
  soundBtn.setAttribute('aria-pressed', String(!on));
}
showSound();
soundBtn.addEventListener('click', () => {
  startAudio();
  setSoundOn(!soundOn());
  showSound();
});

function showCoach() {
  const on = setting('coach');
  coachBtn.classList.toggle('off', !on);
  coachBtn.setAttribute('aria-label', on ? 'Tips off' : 'Tips on');
  coachBtn.setAttribute('aria-pressed', String(on));
}
showCoach();
coachBtn.addEventListener('click', () => {
  setSetting('coach', !setting('coach'));
  showCoach();
  if (run.running) Module._web_coach(setting('coach') ? 1 : 0);
});

// A short buzz where the device has one: an infection placed, a pickup or an award taken, a
// won outbreak's level.
onSound((name) => {
  if (name === 'sound_spread') buzz(15);
  else if (name === 'sound_bonus') buzz(30);
});

// The controls sit in the space above the game, or beside it in a wide window.
onLayout((v) => {
  const above = v.offY - v.safe.top;
  const beside = v.width - v.offX - 600 * v.scale - v.safe.right;
  const up = above >= MIN_TARGET + 8;
  bar.classList.toggle('shown', up || beside >= 2 * MIN_TARGET + 26);
  bar.style.top = `${v.safe.top + (up ? Math.max(4, (above - MIN_TARGET) / 2) : 8)}px`;
  bar.style.right = `${v.safe.right + 8}px`;
});

// What screen the game shows: the pause is offered in an outbreak only.
function room() {
  return run.running ? Module.UTF8ToString(Module._web_room()) : '';
}
let lastRoom = '';
setInterval(() => {
  const now = room();
  pauseBtn.hidden = now !== 'room_game';
  if (now === 'room_win' && lastRoom === 'room_game') buzz([40, 60, 40]);
  lastRoom = now;
}, 400);
pauseBtn.hidden = true;

export function pause() {
  if (run.paused || !run.running) return;
  run.paused = true;
  Module._web_paused(1);
  const back = overlay();
  back.classList.add('paused');
  const panel = el('div', 'panel');
  panel.dataset.dialog = 'paused';
  panel.append(el('p', 'body centre', 'Paused'), el('p', 'soft centre', 'Tap to play on'));
  back.appendChild(panel);
  back.addEventListener('click', () => {
    closeOverlay(back);
    run.paused = false;
    Module._web_paused(0);
    resumeLoop();
  });
}
pauseBtn.addEventListener('click', pause);

// Back: one entry of the page's history stands for the game's Back control; the gesture uses
// it up, and the page puts it back.
if (history.state?.virus !== 'game') history.pushState({ virus: 'game' }, '');
window.addEventListener('popstate', () => {
  history.pushState({ virus: 'game' }, '');
  if (!run.running) return;
  // An open dialog takes Back as its safe answer (No, Cancel, OK), a view as a tap.
  const veil = [...document.querySelectorAll('#stage .veil')].pop();
  if (veil) {
    const safe = veil.querySelector('[data-back]');
    (safe || veil).click();
    return;
  }
  Module._web_back();
});
