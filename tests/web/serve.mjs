// A static file server for the site, sending it compressed as a web host would, with an ETag
// on each file so that a later visit revalidates (304) rather than downloads again.
// Usage: node serve.mjs SITE_DIR PORT [HOST]; prints the address on its first line.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import crypto from 'node:crypto';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.svg': 'image/svg+xml',
  '.ttf': 'font/ttf', '.webmanifest': 'application/manifest+json', '.json': 'application/json',
  '.data': 'application/octet-stream', '.png': 'image/png',
};

// Compressed once per file and change, as a host serving precompressed files would: squeezing
// megabytes at level 9 on every request would hold up the page's other files.
const gzipped = new Map(); // path -> { mtimeMs, size, body }
const tags = new Map(); // path -> { mtimeMs, size, tag }
function etagOf(file, body) {
  const st = fs.statSync(file);
  const hit = tags.get(file);
  if (hit && hit.mtimeMs === st.mtimeMs && hit.size === st.size) return hit.tag;
  const tag = `"${crypto.createHash('sha256').update(body).digest('base64url').slice(0, 22)}"`;
  tags.set(file, { mtimeMs: st.mtimeMs, size: st.size, tag });
  return tag;
}
function gzipOf(file, body) {
  const st = fs.statSync(file);
  const hit = gzipped.get(file);
  if (hit && hit.mtimeMs === st.mtimeMs && hit.size === st.size) return hit.body;
  const z = zlib.gzipSync(body, { level: 9 });
  gzipped.set(file, { mtimeMs: st.mtimeMs, size: st.size, body: z });
  return z;
}

export function serve(siteDir, port, host = '0.0.0.0') {
  const root = path.resolve(siteDir);
  for (const name of fs.readdirSync(root)) {
    const file = path.join(root, name);
    if (fs.statSync(file).isFile()) gzipOf(file, fs.readFileSync(file));
  }
  const server = http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel));
    // Nothing outside the site folder.
    if (!file.startsWith(root + path.sep) || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(404).end();
      return;
    }
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
        return;
      }
      const tag = etagOf(file, body);
      const headers = {
        'content-type': TYPES[path.extname(file)] || 'application/octet-stream',
        'cache-control': 'no-cache', etag: tag, vary: 'accept-encoding',
      };
      if ((req.headers['if-none-match'] || '').split(/,\s*/).includes(tag)) {
        res.writeHead(304, headers).end();
        return;
      }
      if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        body = gzipOf(file, body);
        headers['content-encoding'] = 'gzip';
      }
      headers['content-length'] = body.length;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [siteDir, port = '8080', host = '0.0.0.0'] = process.argv.slice(2);
  const server = await serve(siteDir, Number(port), host);
  console.log(`http://127.0.0.1:${server.address().port}/`);
}
