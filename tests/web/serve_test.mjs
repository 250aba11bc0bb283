// The page's test server against requests that no page makes: paths that do
// not decode or that hold a NUL are answered 400, and the server goes on
// serving the page's files.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import {serve} from './serve.mjs';

test('bad paths are answered 400 and the server goes on', async () => {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvarin-serve-'));
  fs.writeFileSync(path.join(directory, 'index.html'), 'page');
  const {server, url} = await serve(directory);
  try {
    const cases = [
      {request: '%00', status: 400},
      {request: '%E0%A4%A', status: 400},
      {request: 'a%00b.html', status: 400},
      {request: '%ZZ', status: 400},
      {request: 'missing.html', status: 404},
      {request: '', status: 200},
    ];
    for (const {request, status} of cases) {
      const response = await fetch(url + request, {signal: AbortSignal.timeout(5000)});
      assert.equal(response.status, status, request);
      await response.arrayBuffer();
    }
    assert.equal(await (await fetch(url)).text(), 'page');
  } finally {
    server.close();
    fs.rmSync(directory, {recursive: true, force: true});
  }
});
