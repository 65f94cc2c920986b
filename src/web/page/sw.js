// Keeps the page's files so that it opens, and works, without the server that served it.
// The version is the build's: each build fills its own cache; a new one takes over at the
// next visit, once no page runs the old one, and then drops the old cache.

const VERSION = '@BUILD@';
const CACHE = `marrow-${VERSION}`;
const FILES = ['./', 'index.html', 'app.js', 'worker.js', 'style.css', 'marrow.js', 'marrow-wasm.js',
    'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png', 'game-tables.js', 'game-tables.css'];

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names.filter((name) => name.startsWith('marrow-') && name !== CACHE)
            .map((name) => caches.delete(name))))
        .then(() => self.clients.claim()));
});

// The site's own files come from the cache; anything else is left to the browser.
self.addEventListener('fetch', (event) => {
    const url = new URL(event.request.url);
    if (event.request.method !== 'GET' || url.origin !== self.location.origin)
        return;
    event.respondWith(caches.open(CACHE)
        .then((cache) => cache.match(event.request, {ignoreSearch: true}))
        .then((kept) => kept ?? fetch(event.request)));
});
