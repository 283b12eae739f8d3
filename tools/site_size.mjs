// The site's size as a first visit transfers it: each file a visit loads,
// compressed as servers send it (gzip, and brotli where servers offer it).
//   node tools/site_size.mjs build/web/site
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

// The page, its script and module, and the icon a browser asks for itself;
// the touch icon is fetched only when the page is put on a home screen.
// Servers send PNG files as they are.
export const firstVisitFiles = ['index.html', 'laama.js', 'laama.wasm', 'favicon.png'];

export function siteSizes(site) {
  return firstVisitFiles.map((name) => {
    const bytes = readFileSync(join(site, name));
    const packed = name.endsWith('.png');
    return {
      name,
      bytes: bytes.length,
      gzip: packed ? bytes.length : gzipSync(bytes, { level: 9 }).length,
      brotli: packed ? bytes.length : brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
    };
  });
}

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

export function printSiteSizes(site) {
  const sizes = siteSizes(site);
  for (const { name, bytes, gzip, brotli } of sizes) {
    console.log(`${name.padEnd(12)} ${kb(bytes).padStart(9)}, ${kb(gzip).padStart(8)} gzip, ${kb(brotli).padStart(8)} brotli`);
  }
  const total = (key) => sizes.reduce((sum, size) => sum + size[key], 0);
  console.log(`first visit: ${kb(total('gzip'))} gzip, ${kb(total('brotli'))} brotli ` +
              `(${kb(total('bytes'))} uncompressed; goal at most 150 KB compressed)`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) printSiteSizes(process.argv[2] ?? 'build/web/site');
