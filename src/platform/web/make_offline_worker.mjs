// make_offline_worker.mjs PAGE_DIR VERSION: writes PAGE_DIR/offline.js, the
// page's service worker, which keeps a copy of the page so that it plays
// without a network after one visit.
//
// The copy is named for the build: "kelvarin VERSION HASH", HASH the first
// 12 hex digits of a SHA-256 over every file of the page (names and bytes).
// A new build gives the worker new bytes, so the browser installs it on the
// next visit with a network; it stores the new files under the new name and
// then removes every other copy of this page. While the network answers,
// the files come from it (and refresh the copy); without one, from the copy.
// Run by node at build time, after the page's files are in PAGE_DIR.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [directory, version] = process.argv.slice(2);
if (!directory || !version) {
  console.error('usage: node make_offline_worker.mjs PAGE_DIR VERSION');
  process.exit(2);
}
// The page's own files: what a visit loads, never the compressed forms
// beside them (the server chooses those) or the worker itself.
const files = fs.readdirSync(directory)
  .filter((name) => !/\.(br|gz)$/.test(name) && name !== 'offline.js' && fs.statSync(path.join(directory, name)).isFile())
  .sort();
const hash = crypto.createHash('sha256');
for (const name of files) hash.update(name).update('\0').update(fs.readFileSync(path.join(directory, name)));
const copyName = `kelvarin ${version} ${hash.digest('hex').slice(0, 12)}`;
const urls = ['./', ...files.filter((name) => name !== 'index.html').map((name) => `./${name}`), './index.html'];

const source = `// The kelvarin page's service worker (made by make_offline_worker.mjs).
"use strict";
const copyName = ${JSON.stringify(copyName)};
const pageFiles = ${JSON.stringify(urls)};
const prefix = 'kelvarin ';

// Install: the whole page into this build's copy, then take over at once.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(copyName).then((copy) => copy.addAll(pageFiles)).then(() => self.skipWaiting()));
});

// Activate: every other copy of the page goes.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith(prefix) && n !== copyName).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The network first, refreshing the copy; the copy when there is none.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then((response) => {
    if (response.ok && response.type === 'basic') {
      const kept = response.clone();
      caches.open(copyName).then((copy) => copy.put(request, kept));
    }
    return response;
  }, () => caches.open(copyName).then((copy) => copy.match(request, {ignoreSearch: true}))
    .then((kept) => kept || Response.error())));
});
`;
fs.writeFileSync(path.join(directory, 'offline.js'), source);
console.log(`offline copy: ${copyName}, ${urls.length} files`);
