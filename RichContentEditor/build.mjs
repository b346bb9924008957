// Builds the offline pages into dist/: index.html (editor), reader.html, their
// scripts and one style sheet with KaTeX's fonts beside it. Chromium 102 is the
// oldest engine that loads them (Qt 6.4's WebEngine).
import { build } from 'esbuild';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';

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
