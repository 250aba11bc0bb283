// The page on a host with a strict content policy, in headless Chromium:
// only the host's own scripts (and WebAssembly), its own styles, and
// cross-origin isolation on top. The show must start and sound with
// nothing refused; under a policy that refuses WebAssembly the page must
// say in words what was refused instead of "loading..." forever; opened as
// a file, it must say that it is to be served, and how.
//
//   node tests/web/policy_test.mjs PAGE_DIRECTORY [CHROMIUM]
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {serve} from './serve.mjs';
import {check, endShow, openPage, pause, startShow, waitForState, withBrowser} from './harness.mjs';

const pageDirectory = process.argv[2];
const chromium = process.argv[3] || '/usr/bin/chromium';
if (!pageDirectory) {
  console.error('usage: node policy_test.mjs PAGE_DIRECTORY [CHROMIUM]');
  process.exit(2);
}

const strict = {
  'Content-Security-Policy': "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'",
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
};
const noWasm = {'Content-Security-Policy': "default-src 'self'; script-src 'self'; style-src 'self'"};

await withBrowser(chromium, async (browser) => {
  const host = await serve(pageDirectory, {headers: strict});
  const page = await openPage(browser, host.url);
  const started = await startShow(page, 'strict host');
  if (started) {
    await pause(3000);
    const sound = await page.evaluate(() => window.kelvarin.sound());
    check(sound && sound.processor === 'worklet' && sound.state === 'running',
          'strict host: the sound plays through the worklet file', JSON.stringify(sound));
    await endShow(page, 'strict host');
  }
  const refused = await page.evaluate(() => window.kelvarin.refused);
  check(refused.length === 0 && page.errors.length === 0, 'strict host: nothing is refused, no script error',
        JSON.stringify({refused, errors: page.errors}));
  host.server.close();

  const closed = await serve(pageDirectory, {headers: noWasm});
  const refusing = await browser.newPage();
  await refusing.goto(closed.url);
  const said = await refusing.waitForFunction(
    () => /content policy refused/.test(document.getElementById('notice-text').textContent), {timeout: 30000})
    .then(() => true, () => false);
  const text = await refusing.evaluate(() => document.getElementById('notice-text').textContent);
  check(said && !(await waitForState(refusing, 'dialog', 100)),
        'a host that refuses WebAssembly: the page says what was refused', text);
  closed.server.close();

  const file = await browser.newPage();
  await file.goto(pathToFileURL(path.resolve(pageDirectory, 'index.html')).href);
  const unserved = await file.evaluate(() => ({state: window.kelvarin.state,
                                               text: document.getElementById('notice-text').textContent}));
  check(unserved.state === 'unserved' && /must be served/.test(unserved.text) && /http\.server/.test(unserved.text),
        'opened as a file, the page says it must be served and how', JSON.stringify(unserved));
});
