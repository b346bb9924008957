// Builds the offline pages into dist/: index.html (editor), reader.html, their
// scripts and style sheet, and the parts they load on first use: formula.js
// with formula.css (KaTeX, its fonts beside it) and highlight.js (the code languages). Chromium 102 is the
// oldest engine that loads them (Qt 6.4's WebEngine).
import { build } from 'esbuild';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';

const out = new URL('./dist/', import.meta.url).pathname;
rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

// prosemirror-model learns whether it runs on V8 by formatting a stack trace while it loads. In one
// bundled script that makes V8 parse the whole bundle a second time (for the trace's source
// positions), a large part of a page's start. The pages run only in Chromium, so the probe's V8
// answer (intern sliced strings) is built in; the build stops when the probe is not where expected.
const v8StackProbe = 'let { stack } = new Error("/");\n    if (!stack || !/\\n\\s*at\\s/.test(stack))\n        return s => s;\n';
const withoutStackProbe = {
  name: 'prosemirror-model-without-stack-probe',
  setup(bundler) {
    bundler.onLoad({ filter: /[\\/]prosemirror-model[\\/]dist[\\/]index\.js$/ }, ({ path }) => {
      const source = readFileSync(path, 'utf8');
      if (!source.includes(v8StackProbe)) throw new Error(`${path}: its V8 stack trace probe changed; review the build's replacement`);
      return { contents: source.replace(v8StackProbe, ''), loader: 'js' };
    });
  },
};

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
  plugins: [withoutStackProbe],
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
