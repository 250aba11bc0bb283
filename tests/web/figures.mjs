// The web page's figures in headless Chromium (a benchmark, run by hand;
// the tests assert no timings):
//   - start-up from "ok" to the first scene frame, without and with the
//     stored cache files (each run in a fresh browser profile, then "play
//     again" in the same one);
//   - frames per second, frame gaps and late ticks during scenes 2 and 6,
//     the show played to its own end;
//   - the download size of the page's files, gzipped.
//
//   node tests/web/figures.mjs PAGE_DIRECTORY [RUNS] [CHROMIUM]
import puppeteer from 'puppeteer-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {serve} from './serve.mjs';

const pageDirectory = process.argv[2];
const runs = Number(process.argv[3] || 5);
const chromium = process.argv[4] || '/usr/bin/chromium';
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

async function withBrowser(body) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvarin-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`,
                '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  // The whole show takes longer than a protocol call may by default.
  const browser = await puppeteer.launch({executablePath: chromium, headless: true, args, protocolTimeout: 600000});
  try {
    const page = await browser.newPage();
    await page.setViewport({width: 1024, height: 768});
    return await body(page);
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

async function startShow(page) {
  await page.waitForFunction(() => window.kelvarin.state === 'dialog', {timeout: 30000});
  await page.click('#dialog [data-control="ok"]');
  await page.waitForFunction(() => window.kelvarin.startupMs && window.kelvarin.startupMs() !== null,
                             {timeout: 60000, polling: 20});
  return page.evaluate(() => window.kelvarin.startupMs());
}

async function endShow(page) {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.kelvarin.state === 'ended', {timeout: 15000});
}

// Frame figures of one scene from the page's [time, clock, scene] records.
function sceneFigures(frames, scene) {
  const own = frames.filter((f) => f[2] === scene);
  if (own.length < 2) return null;
  const gaps = [];
  for (let i = 1; i < own.length; i++) gaps.push(own[i][0] - own[i - 1][0]);
  const seconds = (own[own.length - 1][0] - own[0][0]) / 1000;
  const ticks = (own[own.length - 1][1] >> 5) - (own[0][1] >> 5);
  // How late each tick's frame came: the music plays at a steady rate, so
  // page time against demo clock is a line; a tick is due when the line
  // reaches its first millisecond, and the most punctual frame counts as
  // on time.
  const n = own.length;
  const meanT = own.reduce((sum, f) => sum + f[0], 0) / n, meanC = own.reduce((sum, f) => sum + f[1], 0) / n;
  let covariance = 0, variance = 0;
  for (const f of own) {
    covariance += (f[0] - meanT) * (f[1] - meanC);
    variance += (f[0] - meanT) * (f[0] - meanT);
  }
  const clockPerMs = covariance / variance;
  const due = (clock) => meanT + ((clock >> 5) * 32 - meanC) / clockPerMs;
  const late = own.map((f) => f[0] - due(f[1]));
  const earliest = Math.min(...late);
  const lateness = late.map((l) => l - earliest);
  return {frames: n, fps: (n - 1) / seconds, ticksPerSecond: ticks / seconds,
          medianGapMs: median(gaps), worstGapMs: Math.max(...gaps), gapsOver50Ms: gaps.filter((g) => g > 50).length,
          worstLateMs: Math.max(...lateness), ticksLaterThan50Ms: lateness.filter((l) => l > 50).length};
}

const server = await serve(pageDirectory);
try {
  const cold = [], warm = [];
  for (let i = 0; i < runs; i++) {
    await withBrowser(async (page) => {
      await page.goto(server.url);
      cold.push(await startShow(page));
      await pause(1000);
      await endShow(page);
      await page.click('#again');
      warm.push(await startShow(page));
      await endShow(page);
    });
    console.log(`run ${i + 1}: start-up ${cold[i].toFixed(0)} ms, from the stored files ${warm[i].toFixed(0)} ms`);
  }
  console.log(`start-up median: ${median(cold).toFixed(0)} ms without the stored files, ` +
              `${median(warm).toFixed(0)} ms with them`);

  // Scenes 2 and 6.
  const sceneRuns = Math.max(1, Math.min(runs, 3));
  const byScene = {2: [], 6: []};
  for (let i = 0; i < sceneRuns; i++) {
    await withBrowser(async (page) => {
      await page.goto(server.url);
      await startShow(page);
      // The whole show, to its own end.
      await page.waitForFunction(() => window.kelvarin.state === 'ended', {timeout: 400000, polling: 1000});
      const frames = await page.evaluate(() => window.kelvarin.frames);
      const exitCode = await page.evaluate(() => window.kelvarin.exitCode);
      console.log(`run ${i + 1}: the show ended by itself with exit code ${exitCode} after ${frames.length} frames`);
      for (const scene of [2, 6]) {
        const figures = sceneFigures(frames, scene);
        byScene[scene].push(figures);
        console.log(`run ${i + 1}, scene ${scene}: ${JSON.stringify(figures)}`);
      }
    });
  }
  for (const scene of [2, 6]) {
    const list = byScene[scene].filter(Boolean);
    console.log(`scene ${scene} median: ${median(list.map((f) => f.fps)).toFixed(2)} frames/s ` +
                `(${median(list.map((f) => f.ticksPerSecond)).toFixed(2)} ticks/s), ` +
                `median gap ${median(list.map((f) => f.medianGapMs)).toFixed(1)} ms, ` +
                `worst gap ${median(list.map((f) => f.worstGapMs)).toFixed(1)} ms, ` +
                `${median(list.map((f) => f.gapsOver50Ms))} gaps over 50 ms, ` +
                `worst tick ${median(list.map((f) => f.worstLateMs)).toFixed(1)} ms late, ` +
                `${median(list.map((f) => f.ticksLaterThan50Ms))} ticks later than 50 ms`);
  }

  let total = 0;
  for (const name of fs.readdirSync(pageDirectory).sort()) {
    const bytes = fs.readFileSync(path.join(pageDirectory, name));
    const gzipped = zlib.gzipSync(bytes, {level: 9}).length;
    total += gzipped;
    console.log(`${name}: ${bytes.length} bytes, ${gzipped} gzipped`);
  }
  console.log(`download: ${total} bytes gzipped`);
} finally {
  server.server.close();
}
