// This device's own settings (sound, vibration, the coach), kept in the browser's local
// storage: they belong to the phone in the hand, not to the game's save.
const KEY = 'virus-device';
const DEFAULTS = { sound: true, vibrate: true, coach: true, tipsShown: [] };

function load() {
  try {
    const s = JSON.parse(localStorage.getItem(KEY) || '{}');
    return { ...DEFAULTS, ...(s && typeof s === 'object' ? s : {}) };
  } catch (e) {
    return { ...DEFAULTS };
  }
}

const settings = load();

export function setting(name) {
  return settings[name];
}

export function setSetting(name, value) {
  settings[name] = value;
  try {
    localStorage.setItem(KEY, JSON.stringify(settings));
  } catch (e) { /* private mode: kept for this visit */ }
}

// A short buzz where the device has one and the player wants it.
export function buzz(ms) {
  if (settings.vibrate && navigator.vibrate) {
    try { navigator.vibrate(ms); } catch (e) { /* not allowed before a tap */ }
  }
}

// The coach's memory: each tip shows once on this device.
export function tipShown(name) {
  return Array.isArray(settings.tipsShown) && settings.tipsShown.includes(name);
}

export function tipSeen(name) {
  if (!tipShown(name)) setSetting('tipsShown', [...(Array.isArray(settings.tipsShown) ? settings.tipsShown : []), name]);
}
