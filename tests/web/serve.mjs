// A static file server for the page's directory on a free local port: the
// page needs nothing but plain files (no special headers). `failed` lists
// the paths that were not found.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png'};

// `mirrors`: path prefixes (such as '/copy/') that serve the same files, a
// second copy of the page on the same host.
export function serve(directory, {mirrors = []} = {}) {
  const root = path.resolve(directory);
  const failed = [];
  const server = http.createServer((request, response) => {
    // A path that does not decode (`/%E0%A4%A`) or holds a NUL (`/%00`,
    // which the file calls refuse by throwing) is a bad request, answered
    // as one; the server goes on.
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      name = null;
    }
    if (name === null || name.includes('\0')) {
      response.writeHead(400).end();
      return;
    }
    for (const prefix of mirrors) {
      if (name.startsWith(prefix)) name = '/' + name.slice(prefix.length);
    }
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        failed.push(name);
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
      response.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({server, failed, url: `http://localhost:${server.address().port}/`}));
  });
}
