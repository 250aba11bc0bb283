// A static file server for the page's directory on a free local port: the
// page needs nothing but plain files (no special headers). `failed` lists
// the paths that were not found; `sent`, each path served with the bytes
// sent for it and their encoding.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
               '.png': 'image/png', '.webmanifest': 'application/manifest+json'};

// `mirrors`: path prefixes (such as '/copy/') that serve the same files, a
// second copy of the page on the same host. `headers`: sent with every
// answer (a content policy, cross-origin isolation). `compressed`: as a
// server with pre-compressed files does, the stored NAME.br or NAME.gz
// (scripts/build.sh web writes them) to a browser that accepts it. `port`:
// the port to listen on (the same origin again, for a second build), else
// a free one. `stop()` ends the server and its open connections at once,
// as a network that goes away.
export function serve(directory, {mirrors = [], headers = {}, compressed = false, port = 0} = {}) {
  const root = path.resolve(directory);
  const failed = [];
  const sent = [];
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
    const accepted = String(request.headers['accept-encoding'] || '');
    const encoding = !compressed ? '' :
      ['br', 'gzip'].find((e) => accepted.includes(e) && fs.existsSync(file + (e === 'br' ? '.br' : '.gz'))) || '';
    const stored = encoding ? file + (encoding === 'br' ? '.br' : '.gz') : file;
    fs.readFile(stored, (error, data) => {
      if (error) {
        failed.push(name);
        response.writeHead(404).end();
        return;
      }
      const type = {'Content-Type': types[path.extname(file)] || 'application/octet-stream'};
      response.writeHead(200, {...headers, ...type, ...(encoding ? {'Content-Encoding': encoding, Vary: 'Accept-Encoding'} : {})});
      response.end(data);
      sent.push({name, bytes: data.length, encoding});
    });
  });
  return new Promise((resolve) => {
    const stop = () => new Promise((done) => { server.close(done); server.closeAllConnections(); });
    server.listen(port, '127.0.0.1', () => resolve({server, failed, sent, stop, port: server.address().port,
                                                    url: `http://localhost:${server.address().port}/`}));
  });
}
