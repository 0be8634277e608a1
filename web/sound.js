// Sound through Web Audio, started by the first tap (the browsers' autoplay rule). The page's
// sound switch mutes this device without touching the game's own volume.
import { setting, setSetting } from './device.js';

const sounds = new Map(); // name -> { samples, rate, buffer }
let audio = null;
let gain = null;
let volume = 1;
const playing = new Set();
const listeners = [];

export function onSound(fn) {
  listeners.push(fn);
}

function level() {
  return setting('sound') ? volume : 0;
}

export function startAudio() {
  if (audio) {
    if (audio.state === 'suspended' && !document.hidden) audio.resume();
    return;
  }
  const AC = window.AudioContext || window.webkitAudioContext;
  if (!AC) return;
  audio = new AC();
  gain = audio.createGain();
  gain.gain.value = level();
  gain.connect(audio.destination);
  for (const s of sounds.values()) makeBuffer(s);
}

function makeBuffer(s) {
  s.buffer = audio.createBuffer(1, Math.max(1, s.samples.length), s.rate);
  s.buffer.copyToChannel(s.samples, 0);
}

export function soundOn() {
  return setting('sound');
}

export function setSoundOn(on) {
  setSetting('sound', on);
  if (gain) gain.gain.value = level();
}

export const sound = {
  addSound(name, samples, rate) {
    const s = { samples: new Float32Array(samples), rate, buffer: null };
    sounds.set(name, s);
    if (audio) makeBuffer(s);
  },
  play(name) {
    for (const fn of listeners) fn(name);
    const s = sounds.get(name);
    if (!audio || audio.state !== 'running' || !s || !s.buffer || !setting('sound')) return;
    const src = audio.createBufferSource();
    src.buffer = s.buffer;
    src.connect(gain);
    src.onended = () => playing.delete(src);
    playing.add(src);
    src.start();
  },
  volume(v) {
    volume = Math.min(1, Math.max(0, v));
    if (gain) gain.gain.value = level();
  },
  stopAll() {
    for (const src of playing) {
      try { src.stop(); } catch (e) { /* already ended */ }
    }
    playing.clear();
  },
};

document.addEventListener('visibilitychange', () => {
  if (!audio) return;
  if (document.hidden) audio.suspend();
  else audio.resume();
});
