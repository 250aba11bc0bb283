// The page's storage of the cache files in headless Chromium:
//  - the files are stored as soon as the show has written its checksum
//    list (not when frames happen to be shown), when the page is hidden and
//    at the end, in a database of the page's own path: a second copy of the
//    page on the same host starts from nothing;
//  - a full storage (the origin's quota at 1 MB) is said once on the page,
//    and the show still plays and ends;
//  - without IndexedDB the show plays all the same and says once that
//    nothing will be kept.
//
//   node tests/web/storage_test.mjs PAGE_DIRECTORY [CHROMIUM]
import {serve} from './serve.mjs';
import {check, endShow, openPage, pause, startShow, waitForState, withBrowser} from './harness.mjs';

const pageDirectory = process.argv[2];
const chromium = process.argv[3] || '/usr/bin/chromium';
if (!pageDirectory) {
  console.error('usage: node storage_test.mjs PAGE_DIRECTORY [CHROMIUM]');
  process.exit(2);
}

// The keys of the page's stored files, read from IndexedDB itself.
function storedFiles(page, database) {
  return page.evaluate((name) => new Promise((resolve) => {
    const request = indexedDB.open(name);
    request.onerror = () => resolve(null);
    request.onsuccess = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        resolve([]);
        return;
      }
      const keys = db.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
      keys.onsuccess = () => {
        db.close();
        resolve(keys.result.map(String).sort());
      };
      keys.onerror = () => resolve(null);
    };
  }), database);
}

const saves = (page) => page.evaluate(() => window.kelvarin.saves());
const note = (page) => page.evaluate(() => ({text: window.kelvarin.note,
                                             shown: !document.getElementById('note').hidden,
                                             onPage: document.getElementById('note').textContent}));

await withBrowser(chromium, async (browser) => {
  const server = await serve(pageDirectory, {mirrors: ['/copy/']});
  try {
    // The first visit: both checksum lists (the music's, then the
    // textures') are followed by a save, before the end.
    const page = await openPage(browser, server.url);
    await startShow(page, 'first visit');
    const stored = await page.waitForFunction(() => window.kelvarin.saves().filter((s) => s.reason === 'files' && s.ok)
                                                .length >= 2, {timeout: 60000}).then(() => true, () => false);
    const files = await storedFiles(page, 'kelvarin /');
    const expected = ['/kelvarin/kelvarin.sums', '/kelvarin/out.xm', '/kelvarin/00.tga', '/kelvarin/27.tga'];
    check(stored && files && expected.every((f) => files.includes(f)),
          'the files are stored once the show has written them, while it plays',
          `${files ? files.length : 'no'} entries in "kelvarin /"`);
    check(await page.evaluate(() => window.kelvarin.state) === 'playing', 'the show still plays then');

    // Hidden (another tab, the phone's home screen): stored again.
    const before = (await saves(page)).length;
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'});
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const hidden = await page.waitForFunction((n) => window.kelvarin.saves().length > n &&
                                              window.kelvarin.saves().at(-1).reason === 'hidden', {timeout: 10000},
                                              before).then(() => true, () => false);
    check(hidden, 'a hidden page stores the files');
    await endShow(page, 'first visit');
    const last = (await saves(page)).at(-1);
    check(last && last.reason === 'end' && last.ok, 'the end stores the files', JSON.stringify(last));
    check(page.errors.length === 0 && !(await note(page)).text, 'the first visit has no script error and no note',
          page.errors.join('; '));

    // A second copy of the page on this host has a database of its own.
    const copy = await openPage(browser, server.url + 'copy/');
    await startShow(copy, 'the copy');
    check(await copy.evaluate(() => !window.kelvarin.musicFromCache()),
          'the copy at /copy/ does not read the first copy\'s files');
    const names = await copy.evaluate(async () => (await indexedDB.databases()).map((d) => d.name).sort());
    check(JSON.stringify(names) === JSON.stringify(['kelvarin /', 'kelvarin /copy/']),
          'each copy of the page has its own database', JSON.stringify(names));
    await endShow(copy, 'the copy');
    await copy.close();
    await page.close();
  } finally {
    server.server.close();
  }

  // A full storage: the quota at 1 MB, far below the 11 MB of files (an
  // origin of its own: another port).
  const full = await serve(pageDirectory);
  try {
    const page = await openPage(browser, full.url, {
      before: async (p) => {
        const cdp = await p.createCDPSession();
        await cdp.send('Storage.overrideQuotaForOrigin', {origin: full.url.replace(/\/$/, ''), quotaSize: 1e6});
      },
    });
    await startShow(page, 'full storage');
    const said = await page.waitForFunction(() => window.kelvarin.note !== '', {timeout: 60000})
      .then(() => true, () => false);
    const told = await note(page);
    check(said && /^nothing will be kept: this browser's storage for the page is full \(QuotaExceededError/.test(told.text) &&
          told.shown && told.onPage === told.text, 'a full storage is said on the page in words', JSON.stringify(told));
    await pause(1000);
    check(await page.evaluate(() => window.kelvarin.state) === 'playing', 'the show plays on after a failed save');
    // The note leaves the picture after 5 s; the end screen shows it again.
    await pause(5000);
    check(!(await note(page)).shown, 'the note leaves the picture after 5 s');
    await endShow(page, 'full storage', {timeout: 3000});
    const atEnd = await note(page);
    check(atEnd.shown && atEnd.onPage === told.text, 'the end screen shows the note again', JSON.stringify(atEnd));
    const lines = page.logged.filter((line) => line.includes('nothing will be kept'));
    check(lines.length === 1, 'the failure is said once', `${lines.length} lines`);
    check(page.errors.length === 0, 'no script errors with a full storage', page.errors.join('; '));
    await page.close();
  } finally {
    full.server.close();
  }

  // No IndexedDB at all (some private windows).
  const bare = await serve(pageDirectory);
  try {
    const page = await openPage(browser, bare.url, {
      before: (p) => p.evaluateOnNewDocument(() => {
        Object.defineProperty(window, 'indexedDB', {configurable: true, value: undefined});
      }),
    });
    const playing = await startShow(page, 'without IndexedDB');
    const told = await note(page);
    check(playing && told.shown && told.text === 'nothing will be kept: this browser gives the page no storage (IndexedDB)',
          'without IndexedDB the show plays and says once that nothing is kept', JSON.stringify(told));
    await pause(2000);
    check(await page.evaluate(() => window.kelvarin.state) === 'playing', 'the show plays on without storage');
    await endShow(page, 'without IndexedDB');
    check(page.errors.length === 0, 'no script errors without IndexedDB', page.errors.join('; '));
    // Play again: the same, said once more for the new run.
    await page.click('#again');
    check(await waitForState(page, 'dialog', 30000), 'without IndexedDB the page plays again');
    await page.close();
  } finally {
    bare.server.close();
  }
});
