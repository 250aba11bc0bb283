// The show's web page in the system's headless Chromium: the dialog and its
// defaults, "ok" starting the show with sound, the picture and the demo
// clock after 10 s, Escape, "play again" starting faster from the stored
// cache files, a muted run in another mode, and "nop".
//
//   node tests/web/page_test.mjs PAGE_DIRECTORY [CHROMIUM]
// Prints one line per check and exits non-zero when one fails.
import puppeteer from 'puppeteer-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {serve} from './serve.mjs';
import {accessibilityFindings} from './harness.mjs';

const pageDirectory = process.argv[2];
const chromium = process.argv[3] || '/usr/bin/chromium';
if (!pageDirectory) {
  console.error('usage: node page_test.mjs PAGE_DIRECTORY [CHROMIUM]');
  process.exit(2);
}

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ` (${detail})` : ''}`);
  if (!ok) failures++;
}
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function checkAccessible(page, what) {
  const findings = await accessibilityFindings(page);
  check(findings.length === 0, `${what}: axe-core finds nothing`, findings.join('; '));
}

// The dialog's line of text as the user sees it: '' while it is hidden.
function dialogLine(page) {
  return page.evaluate(() => {
    const line = document.querySelector('#dialog .static');
    return line && !line.hidden && line.getClientRects().length ? line.textContent : '';
  });
}

// The checked state of every dialog control, by caption.
function dialogState(page) {
  return page.evaluate(() => {
    const state = {};
    for (const input of document.querySelectorAll('#dialog input')) state[input.dataset.control] = input.checked;
    return state;
  });
}

function waitForState(page, state, timeout) {
  return page.waitForFunction((s) => window.kelvarin.state === s, {timeout}, state).then(() => true, () => false);
}

// The share of canvas pixels that are not black.
function litShare(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i] || pixels[i + 1] || pixels[i + 2]) lit++;
    return lit / (pixels.length / 4);
  });
}

async function clickControl(page, caption) {
  await page.click(`#dialog [data-control="${caption}"]`);
}

// From the dialog to the first frame: the show's own start-up, in page time.
async function startShow(page, what) {
  await clickControl(page, 'ok');
  const playing = await page.waitForFunction(() => window.kelvarin.state === 'playing' &&
                                             window.kelvarin.startupMs() !== null, {timeout: 60000})
    .then(() => true, () => false);
  check(playing, `${what}: "ok" starts the show`);
  return playing ? page.evaluate(() => window.kelvarin.startupMs()) : null;
}

async function endShow(page, what) {
  await page.keyboard.press('Escape');
  const ended = await waitForState(page, 'ended', 15000);
  const report = await page.evaluate(() => ({
    exitCode: window.kelvarin.exitCode,
    stageShown: document.getElementById('stage').classList.contains('shown'),
    againShown: !document.getElementById('again').hidden,
  }));
  check(ended && report.exitCode === 0, `${what}: Escape ends the show`, `exit code ${report.exitCode}`);
  check(!report.stageShown && report.againShown, `${what}: the page then offers to play again`);
}

// Served as a server with the stored .br and .gz files serves it, so the
// visit below is also what a user downloads.
const server = await serve(pageDirectory, {compressed: true});
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvarin-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
              '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`,
              '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({executablePath: chromium, headless: true, args});
try {
  const page = await browser.newPage();
  await page.setViewport({width: 1000, height: 600});
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));

  // The dialog, with the desktop dialog's defaults.
  await page.goto(server.url);
  check(await waitForState(page, 'dialog', 30000), 'the page loads and shows the dialog');
  await checkAccessible(page, 'the dialog');
  const defaults = await dialogState(page);
  check(defaults['320x200 (native)'] && defaults['44100'] && defaults['32'] && defaults['save`em all'] &&
        !defaults['interlaced'] && Object.values(defaults).filter(Boolean).length === 4,
        'the dialog starts at 320x200, 44100 Hz, 32 bpp, "save`em all"', JSON.stringify(defaults));
  check(await dialogLine(page) === '', 'with sound the dialog shows no line about it');
  await page.focus('#dialog [data-control="ok"]');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape');
  await pause(300);
  check(await page.evaluate(() => window.kelvarin.state) === 'dialog', 'Enter and Escape do nothing in the dialog');

  // "ok": the show with sound; after 10 s a picture and 10 s more of music.
  const firstStart = await startShow(page, 'first visit');
  // The transfer of the first visit: every file of the page that has a
  // compressed form came compressed, and the sum is the page's figure.
  const firstVisit = server.sent.slice();
  const plain = firstVisit.filter((f) => !f.encoding && fs.existsSync(path.join(pageDirectory, f.name + '.gz')));
  const transfer = firstVisit.reduce((sum, f) => sum + f.bytes, 0);
  console.log(`figure: the first visit transfers ${transfer} bytes (${firstVisit.map((f) =>
    `${f.name} ${f.bytes}${f.encoding ? ' ' + f.encoding : ''}`).join(', ')})`);
  check(plain.length === 0 && firstVisit.some((f) => f.name.endsWith('.wasm') && f.encoding),
        'the page and its program come compressed where the server has them', JSON.stringify(plain));
  const clockAtStart = await page.evaluate(() => window.kelvarin.demoClockMs());
  await pause(10000);
  const clockAfter = await page.evaluate(() => window.kelvarin.demoClockMs());
  const lit = await litShare(page);
  const sound = await page.evaluate(() => window.kelvarin.sound());
  check(lit > 0.05, 'after 10 s the canvas is not black', `${(lit * 100).toFixed(1)} % lit`);
  check(Math.abs(clockAfter - clockAtStart - 10000) < 1500, 'the demo clock advanced about 10 s in 10 s',
        `${clockAfter - clockAtStart} ms`);
  check(sound && sound.state === 'running' && sound.rate === 44100, 'the sound plays at 44100 Hz',
        JSON.stringify(sound));
  check(await page.evaluate(() => !window.kelvarin.musicFromCache()), 'the first visit generates the music');
  const fullScreen = async () => page.evaluate(() => document.fullscreenElement ? document.fullscreenElement.id : '');
  await page.keyboard.press('F11');
  await pause(500);
  const afterF11 = await fullScreen();
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await pause(500);
  const afterAltEnter = await fullScreen();
  check(afterF11 === 'stage' && afterAltEnter === '', 'F11 and Alt+Enter switch full screen on and off',
        `"${afterF11}", then "${afterAltEnter}"`);
  check(await page.evaluate(() => window.kelvarin.state) === 'playing', 'the show goes on through full screen');
  await endShow(page, 'first visit');
  await checkAccessible(page, 'the end screen');

  // Play again: a fresh program that finds the stored files.
  await page.click('#again');
  check(await waitForState(page, 'dialog', 30000), 'play again shows the dialog');
  const secondStart = await startShow(page, 'second visit');
  check(await page.evaluate(() => window.kelvarin.musicFromCache()), 'the second visit reads the stored out.xm');
  check(firstStart !== null && secondStart !== null && secondStart < firstStart,
        'the second visit starts faster', `${firstStart?.toFixed(0)} ms, then ${secondStart?.toFixed(0)} ms`);
  await endShow(page, 'second visit');

  // Another mode without sound: the picture at the mode's size, the mute clock.
  await page.click('#again');
  await waitForState(page, 'dialog', 30000);
  for (const caption of ['640x480', 'mute', '16', 'interlaced']) await clickControl(page, caption);
  const chosen = await dialogState(page);
  check(chosen['640x480'] && chosen['mute'] && chosen['16'] && chosen['interlaced'] && !chosen['320x200 (native)'],
        'the dialog takes other choices', JSON.stringify(chosen));
  await startShow(page, 'muted visit');
  const muteStart = await page.evaluate(() => window.kelvarin.demoClockMs());
  await pause(5000);
  const muteAfter = await page.evaluate(() => window.kelvarin.demoClockMs());
  const size = await page.evaluate(() => [document.getElementById('screen').width, document.getElementById('screen').height]);
  check(size[0] === 640 && size[1] === 480, 'the canvas has the mode\'s size', size.join('x'));
  check(await litShare(page) > 0.02, 'the muted show draws a picture');
  check(Math.abs(muteAfter - muteStart - 5000) < 1000, 'the mute clock advanced about 5 s in 5 s',
        `${muteAfter - muteStart} ms`);
  await endShow(page, 'muted visit');

  // Escape during the start-up (without the stored files it takes a while).
  await page.click('#again');
  await waitForState(page, 'dialog', 30000);
  await clickControl(page, 'save`em all');
  await clickControl(page, 'ok');
  await pause(100);
  await endShow(page, 'start-up');
  // No scene frame: the show ended inside its start-up.
  const startedAt = await page.evaluate(() => ({startup: window.kelvarin.startupMs(),
                                                 scenes: window.kelvarin.frames.filter((f) => f[2] >= 0).length}));
  check(startedAt.startup === null && startedAt.scenes === 0, 'start-up: Escape came before the first scene frame',
        JSON.stringify(startedAt));

  // "nop": nothing starts.
  await page.reload();
  await waitForState(page, 'dialog', 30000);
  await clickControl(page, 'nop');
  const nopEnded = await waitForState(page, 'ended', 15000);
  const nop = await page.evaluate(() => ({frames: window.kelvarin.frames.length, sound: window.kelvarin.sound(),
                                          stage: document.getElementById('stage').classList.contains('shown')}));
  check(nopEnded && nop.frames === 0 && !nop.sound && !nop.stage, '"nop" ends without starting anything',
        JSON.stringify(nop));

  check(errors.length === 0, 'no script errors on the page', errors.join('; '));

  // Without audio worklets (an insecure page): a script processor plays,
  // and the demo clock follows it.
  const older = await browser.newPage();
  await older.evaluateOnNewDocument(() => { delete window.AudioWorkletNode; });
  await older.goto(server.url);
  await waitForState(older, 'dialog', 30000);
  await startShow(older, 'without worklets');
  const olderStart = await older.evaluate(() => window.kelvarin.demoClockMs());
  await pause(4000);
  const olderAfter = await older.evaluate(() => window.kelvarin.demoClockMs());
  const olderSound = await older.evaluate(() => window.kelvarin.sound());
  check(olderSound && olderSound.processor === 'script' && olderSound.state === 'running' &&
        Math.abs(olderAfter - olderStart - 4000) < 800,
        'without worklets a script processor plays and drives the clock',
        `${olderAfter - olderStart} ms in 4 s, ${JSON.stringify(olderSound)}`);
  await endShow(older, 'without worklets');

  // A browser without WebAudio, or whose audio context cannot be made: the
  // dialog starts on "mute" and says why; 44100 chosen anyway, "audio...",
  // as when the desktop has no sound device, and the page ends the show.
  const throwing = await browser.newPage();
  await throwing.evaluateOnNewDocument(() => {
    window.AudioContext = function() { throw new Error('no audio device'); };
    delete window.webkitAudioContext;
  });
  await throwing.goto(server.url);
  await waitForState(throwing, 'dialog', 30000);
  const thrown = await dialogState(throwing);
  check(thrown['mute'] && !thrown['44100'] && await dialogLine(throwing) === 'no sound device',
        'an audio context that cannot be made: the dialog starts on "mute" and says so', JSON.stringify(thrown));
  await throwing.close();
  const silent = await browser.newPage();
  await silent.evaluateOnNewDocument(() => {
    delete window.AudioContext;
    delete window.webkitAudioContext;
  });
  await silent.goto(server.url);
  await waitForState(silent, 'dialog', 30000);
  const muted = await dialogState(silent);
  const line = await dialogLine(silent);
  check(muted['mute'] && !muted['44100'] && line === 'no sound device',
        'without WebAudio the dialog starts on "mute" and says so', `${JSON.stringify(muted)}, "${line}"`);
  await checkAccessible(silent, 'the dialog without sound');
  await clickControl(silent, '44100');
  await clickControl(silent, 'ok');
  const failed = await waitForState(silent, 'ended', 30000);
  const failure = await silent.evaluate(() => ({message: window.kelvarin.message, exitCode: window.kelvarin.exitCode,
                                                notice: document.getElementById('notice-text').textContent}));
  check(failed && failure.message === 'error: audio...' && failure.notice === 'error: audio...',
        'without sound, 44100 chosen, the page says "audio..." and ends the show', JSON.stringify(failure));
} finally {
  await browser.close();
  server.server.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
console.log(failures ? `${failures} check(s) failed` : 'all page checks passed');
process.exit(failures ? 1 : 0);
