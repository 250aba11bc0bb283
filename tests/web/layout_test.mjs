// The page on small and large screens and on touch, in headless Chromium:
//  - the dialog fits any viewport from 320 px wide: at 320x568, 390x844
//    and 2560x1440 every control lies inside the viewport, and "ok" works
//    there by a tap; on the phones its text is at least 14 px and every
//    choice and button a row at least 40 px high;
//  - on a touch screen a tap on the picture shows the "end" and "full
//    screen" buttons for a few seconds, and "end" ends the show;
//  - the page loads without a failed request (its icon is there), and the
//    dialog and the picture have accessible names.
//
//   node tests/web/layout_test.mjs PAGE_DIRECTORY [CHROMIUM]
import {serve} from './serve.mjs';
import {check, endShow, openPage, pause, startShow, withBrowser} from './harness.mjs';

const pageDirectory = process.argv[2];
const chromium = process.argv[3] || '/usr/bin/chromium';
if (!pageDirectory) {
  console.error('usage: node layout_test.mjs PAGE_DIRECTORY [CHROMIUM]');
  process.exit(2);
}

// The elements of `selector` that are not wholly inside the viewport, and
// how many were looked at.
function outside(page, selector) {
  return page.evaluate((s) => {
    const width = window.innerWidth, height = window.innerHeight;
    const out = [];
    const all = document.querySelectorAll(s);
    for (const element of all) {
      const r = element.getBoundingClientRect();
      if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height || r.width === 0)
        out.push(`${element.dataset.control || element.id || element.tagName} at ${r.left.toFixed(0)},` +
                 `${r.top.toFixed(0)} ${r.width.toFixed(0)}x${r.height.toFixed(0)}`);
    }
    return {out, count: all.length};
  }, selector);
}

// The smallest text of the dialog's controls as drawn (its font size
// times the dialog's scale) and its lowest choice or button row.
function sizes(page) {
  return page.evaluate(() => {
    const dialog = document.getElementById('dialog');
    const scale = dialog.getBoundingClientRect().width / dialog.offsetWidth;
    let text = Infinity, row = Infinity;
    for (const e of dialog.querySelectorAll('legend, label, button')) {
      text = Math.min(text, parseFloat(getComputedStyle(e).fontSize) * scale);
      if (e.tagName !== 'LEGEND') row = Math.min(row, e.getBoundingClientRect().height);
    }
    return {text: Math.round(text * 10) / 10, row: Math.round(row)};
  });
}

// A tap at the centre of an element, on the touch screen.
async function tap(page, selector) {
  const box = await (await page.$(selector)).boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}

const buttonsShown = (page) => page.evaluate(() => {
  const controls = document.getElementById('controls');
  return {awake: controls.classList.contains('awake'), opacity: getComputedStyle(controls).opacity};
});

await withBrowser(chromium, async (browser) => {
  const server = await serve(pageDirectory);
  try {
    const phone = {width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3};
    const screens = [['320x568', {width: 320, height: 568, isMobile: true, hasTouch: true}],
                     ['390x844', phone],
                     ['2560x1440', {width: 2560, height: 1440}]];
    for (const [name, viewport] of screens) {
      const page = await openPage(browser, server.url, {viewport});
      const dialog = await outside(page, '#dialog, #dialog .caption, #dialog fieldset, #dialog label, #dialog input, ' +
                                         '#dialog button');
      check(dialog.count > 20 && dialog.out.length === 0, `${name}: every control of the dialog is on the screen`,
            dialog.out.join('; ') || `${dialog.count} elements`);
      if (viewport.isMobile) {
        const measured = await sizes(page);
        check(measured.text >= 14 && measured.row >= 40, `${name}: text of 14 px or more, rows of 40 px or more`,
              JSON.stringify(measured));
      }
      await page.close();
    }

    // On the phone: "ok" by a tap, then the picture's buttons.
    const page = await openPage(browser, server.url, {viewport: phone});
    await startShow(page, 'phone', (selector) => tap(page, selector));
    const resting = await buttonsShown(page);
    check(!resting.awake && resting.opacity === '0', 'phone: the buttons are hidden over the picture',
          JSON.stringify(resting));
    await tap(page, '#screen');
    await pause(400);
    const woken = await buttonsShown(page);
    const placed = await outside(page, '#controls button');
    check(woken.awake && woken.opacity === '1' && placed.count === 2 && placed.out.length === 0,
          'phone: a tap on the picture shows "end" and "full screen" on the screen',
          `${JSON.stringify(woken)} ${placed.out.join('; ')}`);
    await pause(4500);
    const later = await buttonsShown(page);
    check(!later.awake && later.opacity === '0', 'phone: they go again after a few seconds', JSON.stringify(later));
    check(await page.evaluate(() => window.kelvarin.state) === 'playing', 'phone: taps do not end the show');
    await endShow(page, 'phone: "end"', {
      end: async () => {
        await tap(page, '#screen');
        await pause(300);
        await tap(page, '#end');
      },
    });
    check(page.errors.length === 0, 'phone: no script errors', page.errors.join('; '));
    await page.close();

    // The icon and the accessible names.
    check(server.failed.length === 0, 'every file the page asks for is there', server.failed.join(', '));
    const named = await openPage(browser, server.url);
    const tree = await named.accessibility.snapshot({interestingOnly: false});
    const nodes = [];
    const walk = (node) => { nodes.push(node); (node.children || []).forEach(walk); };
    walk(tree);
    const dialogNode = nodes.find((n) => n.role === 'dialog');
    check(dialogNode && /^kelvarin/.test(dialogNode.name || ''), 'the dialog is named by its caption',
          JSON.stringify(dialogNode && dialogNode.name));
    await named.close();
    const canvasName = await (async () => {
      const p = await openPage(browser, server.url);
      await startShow(p, 'the picture');
      const t = await p.accessibility.snapshot({interestingOnly: false});
      const all = [];
      const go = (node) => { all.push(node); (node.children || []).forEach(go); };
      go(t);
      const image = all.find((n) => n.role === 'image' || n.role === 'img');
      await endShow(p, 'the picture');
      await p.close();
      return image && image.name;
    })();
    check(canvasName === 'the show', 'the picture has a label', JSON.stringify(canvasName));
  } finally {
    server.server.close();
  }
});
