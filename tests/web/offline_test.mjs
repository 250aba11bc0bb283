// The page offline and after a new build, in headless Chromium:
//  - after one visit the page is kept (offline.js, its service worker):
//    with the server gone, a reload shows the dialog and plays the first
//    scene;
//  - a second build served at the same address replaces the kept copy on
//    the next visit: that visit already runs the second build, the first
//    build's copy is gone, and offline again the second build plays;
//  - the page can be installed: its manifest names it, starts it full
//    screen, and gives an icon of 144 px or more.
//
//   node tests/web/offline_test.mjs PAGE_DIRECTORY [CHROMIUM]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {execFileSync} from 'node:child_process';
import {fileURLToPath} from 'node:url';
import {serve} from './serve.mjs';
import {check, endShow, openPage, startShow, withBrowser} from './harness.mjs';

const pageDirectory = process.argv[2];
const chromium = process.argv[3] || '/usr/bin/chromium';
if (!pageDirectory) {
  console.error('usage: node offline_test.mjs PAGE_DIRECTORY [CHROMIUM]');
  process.exit(2);
}
const makeWorker = fileURLToPath(new URL('../../src/platform/web/make_offline_worker.mjs', import.meta.url));

// The page's kept copies, once the worker controls the page and its copy
// holds every file.
async function keptCopies(page) {
  return page.evaluate(async () => {
    const ready = await navigator.serviceWorker.ready;
    for (let i = 0; i < 100 && !navigator.serviceWorker.controller; i++) await new Promise((r) => setTimeout(r, 100));
    const names = (await caches.keys()).filter((n) => n.startsWith('kelvarin '));
    const sizes = await Promise.all(names.map(async (n) => (await (await caches.open(n)).keys()).length));
    return {active: !!ready.active, controlled: !!navigator.serviceWorker.controller, names, sizes};
  });
}

// A copy of the page with one change to its script, and its worker made
// for it: another build of the same version.
function secondBuild() {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvarin-second-build-'));
  for (const name of fs.readdirSync(pageDirectory)) {
    if (!/\.(br|gz)$/.test(name)) fs.copyFileSync(path.join(pageDirectory, name), path.join(directory, name));
  }
  fs.appendFileSync(path.join(directory, 'page.js'), "window.kelvarin.build = 'second';\n");
  execFileSync(process.execPath, [makeWorker, directory, '1.0.0'], {stdio: 'ignore'});
  return directory;
}

await withBrowser(chromium, async (browser) => {
  const first = await serve(pageDirectory);
  const page = await openPage(browser, first.url);
  const kept = await keptCopies(page);
  check(kept.active && kept.controlled && kept.names.length === 1 && kept.sizes[0] >= 8,
        'after one visit the page is kept', JSON.stringify(kept));
  const manifest = JSON.parse(fs.readFileSync(path.join(pageDirectory, 'manifest.webmanifest'), 'utf8'));
  const largest = Math.max(...manifest.icons.map((icon) => parseInt(icon.sizes, 10)));
  check(manifest.name === 'kelvarin' && manifest.display === 'fullscreen' && largest >= 144 &&
        manifest.icons.every((icon) => fs.existsSync(path.join(pageDirectory, icon.src))),
        'the manifest names the page, starts it full screen, and has an icon of 144 px or more', `largest ${largest}`);
  await first.stop();

  await page.reload();
  const offline = await page.waitForFunction(() => window.kelvarin.state === 'dialog', {timeout: 30000})
    .then(() => true, () => false);
  check(offline, 'without the network the page shows the dialog');
  if (offline && await startShow(page, 'offline')) await endShow(page, 'offline');

  const directory = secondBuild();
  try {
    const second = await serve(directory, {port: first.port});
    await page.goto(second.url);
    await page.waitForFunction(() => window.kelvarin.state === 'dialog', {timeout: 30000}).catch(() => {});
    check(await page.evaluate(() => window.kelvarin.build) === 'second', 'the next visit runs the second build');
    let copies = null;
    for (let i = 0; i < 50; i++) {
      copies = await keptCopies(page);
      if (copies.names.length === 1 && copies.names[0] !== kept.names[0]) break;
      await new Promise((r) => setTimeout(r, 200));
    }
    check(copies.names.length === 1 && copies.names[0] !== kept.names[0],
          "the second build's copy replaces the first's", JSON.stringify({before: kept.names, after: copies.names}));
    await second.stop();
    await page.reload();
    await page.waitForFunction(() => window.kelvarin.state === 'dialog', {timeout: 30000}).catch(() => {});
    check(await page.evaluate(() => window.kelvarin.build) === 'second', 'offline again, the second build plays');
    check(page.errors.length === 0, 'no script errors', page.errors.join('; '));
  } finally {
    fs.rmSync(directory, {recursive: true, force: true});
  }
});
