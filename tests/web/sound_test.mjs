// The page's sound node against a reference sine, in headless Chromium: the
// page's worklet in an offline context at 48,000 Hz, fed a 16-bit sine at
// the show's rates in the show's 20 ms chunks. Played at another rate the
// sound must be the sine at the output rate, not a staircase of repeated
// samples (whose images around the show's rate are heard as a hiss); at
// its own rate it must be the show's samples unchanged.
//
//   node tests/web/sound_test.mjs PAGE_DIRECTORY [CHROMIUM]
import {serve} from './serve.mjs';
import {check, openPage, withBrowser} from './harness.mjs';

const pageDirectory = process.argv[2];
const chromium = process.argv[3] || '/usr/bin/chromium';
if (!pageDirectory) {
  console.error('usage: node sound_test.mjs PAGE_DIRECTORY [CHROMIUM]');
  process.exit(2);
}

// In the page: the worklet renders `seconds` of a `frequency` sine given at
// `rate` into a context at `outputRate`. Returns the rendered left channel
// from its first sound on, and the source samples as the worklet gets them.
function render(page, rate, outputRate, frequency, seconds) {
  return page.evaluate(async (rate, outputRate, frequency, seconds) => {
    const context = new OfflineAudioContext(2, Math.round(outputRate * seconds), outputRate);
    await context.audioWorklet.addModule('kelvarin-worklet.js');  // the page's own file, as the show loads it
    const node = new AudioWorkletNode(context, 'kelvarin-ring',
                                      {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
    node.connect(context.destination);
    node.port.postMessage({step: rate / outputRate});
    node.port.postMessage({reset: true, generation: 1});
    const chunkFrames = rate / 50, total = Math.ceil(rate * seconds) + chunkFrames;
    const source = [];
    for (let start = 0; start < total; start += chunkFrames) {
      const chunk = new Int16Array(2 * chunkFrames);
      for (let i = 0; i < chunkFrames; i++) {
        const v = Math.round(16000 * Math.sin(2 * Math.PI * frequency * (start + i) / rate + 0.3));
        chunk[2 * i] = chunk[2 * i + 1] = v;
        source.push(v / 32768);
      }
      node.port.postMessage({chunk, generation: 1});
    }
    await new Promise((resolve) => setTimeout(resolve, 200));  // the messages reach the worklet
    const left = (await context.startRendering()).getChannelData(0);
    let first = 0;
    while (first < left.length && left[first] === 0) first++;
    return {left: Array.from(left.subarray(first)), source};
  }, rate, outputRate, frequency, seconds);
}

// The residue after the best-fitting sine of `frequency` at `rate` (least
// squares over sine, cosine and offset), in dB below the sine.
function residueDb(samples, rate, frequency) {
  const w = 2 * Math.PI * frequency / rate;
  let ss = 0, cc = 0, sc = 0, sy = 0, cy = 0;
  for (let n = 0; n < samples.length; n++) {
    const s = Math.sin(w * n), c = Math.cos(w * n);
    ss += s * s; cc += c * c; sc += s * c; sy += s * samples[n]; cy += c * samples[n];
  }
  const det = ss * cc - sc * sc;
  const a = (sy * cc - cy * sc) / det, b = (cy * ss - sy * sc) / det;
  let residue = 0, signal = 0;
  for (let n = 0; n < samples.length; n++) {
    const fit = a * Math.sin(w * n) + b * Math.cos(w * n);
    residue += (samples[n] - fit) ** 2;
    signal += fit * fit;
  }
  return 10 * Math.log10(residue / signal);
}

await withBrowser(chromium, async (browser) => {
  const server = await serve(pageDirectory);
  try {
    const page = await openPage(browser, server.url);
    // Repeated samples leave about -16 dB (11,025 Hz) and -22 dB (22,050 Hz)
    // of images; straight lines between the samples about -38 and -50 dB.
    for (const rate of [22050, 11025]) {
      const {left} = await render(page, rate, 48000, 997, 0.5);
      const measured = left.slice(1000, 1000 + 16000);
      const db = residueDb(measured, 48000, 997);
      check(measured.length === 16000 && db < -35, `${rate} Hz played at 48,000 Hz is the sine`,
            `residue ${db.toFixed(1)} dB`);
    }
    const {left, source} = await render(page, 44100, 44100, 997, 0.25);
    let differing = 0;
    for (let i = 0; i < 8000; i++) if (left[i] !== Math.fround(source[i])) differing++;
    check(left.length >= 8000 && differing === 0, 'at the show\'s own rate the samples play unchanged',
          `${differing} of 8000 differ`);
  } finally {
    server.server.close();
  }
});
