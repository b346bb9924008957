// Builds the offline pages into dist/: index.html (editor), reader.html, their
// scripts and one style sheet with KaTeX's fonts beside it. Chromium 102 is the
// oldest engine that loads them (Qt 6.4's WebEngine).
import { build } from 'esbuild';
import { cpSync, mkdirSync, rmSync } from 'node:fs';

const out = new URL('./dist/', import.meta.url).pathname;
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

await build({
  entryPoints: { editor: 'src/editor/main.js', reader: 'src/reader/main.js', page: 'src/page.css' },
  outdir: out,
  bundle: true,
  minify: true,
  format: 'iife',
  target: 'chrome102',
  legalComments: 'linked',
  loader: { '.woff2': 'file', '.woff': 'file', '.ttf': 'file' },
  assetNames: 'fonts/[name]',
  logLevel: 'warning',
});
for (const page of ['index.html', 'reader.html']) cpSync(`static/${page}`, `${out}${page}`);
