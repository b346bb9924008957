// Builds the offline pages into dist/: index.html (editor), reader.html, their
// scripts and style sheet, and the parts they load on first use: formula.js
// with formula.css (KaTeX, its fonts beside it) and highlight.js (the code languages). Chromium 102 is the
// oldest engine that loads them (Qt 6.4's WebEngine).
import { build } from 'esbuild';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';

const out = new URL('./dist/', import.meta.url).pathname;
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

await build({
  // The parts are loaded by the pages on first use (see src/shared/parts.js).
  entryPoints: {
    editor: 'src/editor/main.js', reader: 'src/reader/main.js', page: 'src/page.css',
    formula: 'src/parts/formula.js', highlight: 'src/parts/highlight.js',
  },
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

// Both pages: the one policy (own files only, images from the media scheme),
// one style sheet, one deferred script and the element it draws into.
const page = (script, mountID) => `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; img-src tavrel-media:">
<link rel="stylesheet" href="page.css">
<script src="${script}" defer></script>
</head>
<body><div id="${mountID}"></div></body>
</html>
`;
writeFileSync(`${out}index.html`, page('editor.js', 'editor'));
writeFileSync(`${out}reader.html`, page('reader.js', 'reader'));
