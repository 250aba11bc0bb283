// make_worklet.mjs LIBRARY_JS OUT_JS: writes the sound node's worklet
// (library.js's processorSource: its resampling, the one the page's thread
// also runs) as a file of the page's own, so that the page loads it from its
// host instead of from a blob. Run by node at build time.
import fs from 'node:fs';

const [library, out] = process.argv.slice(2);
let entries = null;
globalThis.LibraryManager = {library: {}};
globalThis.mergeInto = (target, object) => { entries = object; };
new Function(fs.readFileSync(library, 'utf8'))();
if (!entries || !entries.$klv || typeof entries.$klv.processorSource !== 'function') {
  console.error(`make_worklet.mjs: ${library} defines no $klv.processorSource`);
  process.exit(1);
}
globalThis.klv = entries.$klv;
fs.writeFileSync(out, `// The sound node of the kelvarin page (made from library.js).\n${entries.$klv.processorSource()}\n`);
