// What the page's test files share: the checks and their count, headless
// Chromium with a scratch profile, and the steps of a visit (the dialog,
// "ok", the end).
import puppeteer from 'puppeteer-core';
import {createRequire} from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

let failures = 0;
export function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ` (${detail})` : ''}`);
  if (!ok) failures++;
}

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Runs body(browser) in a fresh profile, then prints the verdict and exits
// non-zero when a check failed.
export async function withBrowser(chromium, body) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvarin-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`,
                '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromium, headless: true, args});
  try {
    await body(browser);
  } catch (error) {
    check(false, 'the checks ran to their end', String(error && error.stack || error));
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
  process.exit(failures ? 1 : 0);
}

export function waitForState(page, state, timeout) {
  return page.waitForFunction((s) => window.kelvarin.state === s, {timeout}, state).then(() => true, () => false);
}

// A page of its own, with its script errors collected.
export async function openPage(browser, url, {viewport = {width: 1000, height: 600}, before} = {}) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.logged = [];
  page.on('console', (message) => page.logged.push(message.text()));
  await page.setViewport(viewport);
  if (before) await before(page);
  await page.goto(url);
  check(await waitForState(page, 'dialog', 30000), `${url}: the page shows the dialog`);
  return page;
}

// "ok", then the first frame of the first scene.
export async function startShow(page, what, press) {
  if (press) await press('#dialog [data-control="ok"]');
  else await page.click('#dialog [data-control="ok"]');
  const playing = await page.waitForFunction(() => window.kelvarin.state === 'playing' &&
                                             window.kelvarin.startupMs() !== null, {timeout: 60000})
    .then(() => true, () => false);
  check(playing, `${what}: "ok" starts the show`);
  return playing;
}

// Escape (or `end`, another way to end it); true when the show ended with
// status 0 within `timeout` ms.
export async function endShow(page, what, {end, timeout = 15000} = {}) {
  const pressedAt = Date.now();
  if (end) await end();
  else await page.keyboard.press('Escape');
  const ended = await waitForState(page, 'ended', timeout);
  const exitCode = await page.evaluate(() => window.kelvarin.exitCode);
  check(ended && exitCode === 0, `${what}: the show ends`, `exit code ${exitCode} after ${Date.now() - pressedAt} ms`);
  return ended;
}

// axe-core's findings on what the page shows now, every impact counted:
// [] when it finds nothing. Its source is evaluated in the page, which no
// content policy of the page stops.
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
export async function accessibilityFindings(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document);
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.length} element(s)`);
  });
}

