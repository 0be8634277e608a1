// Keeps every file of the site so that the game plays offline after the first visit. Online,
// the network comes first (so an update shows at once) and refreshes the copy.
const CACHE = 'virus-site';
const FILES = ['./', 'index.html', 'protocol.js', 'board.js', 'page.js', 'page.css', 'virus.js', 'virus.wasm', 'virus.data',
  'game-font.ttf', 'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (e) => {
  const req = e.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== location.origin) return;
  e.respondWith(fetch(req).then((res) => {
    if (res.ok) {
      const copy = res.clone();
      caches.open(CACHE).then((c) => c.put(req, copy));
    }
    return res;
  }).catch(() => caches.match(req, { ignoreSearch: true })
    .then((hit) => hit || caches.match('index.html'))));
});
