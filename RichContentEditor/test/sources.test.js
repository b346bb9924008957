import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';

function sources(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = `${dir}/${name}`;
    return statSync(path).isDirectory() ? sources(path) : path.endsWith('.js') ? [path] : [];
  });
}

// Text reaches the page only through the schema's DOM building and text nodes.
test('the page sources never write markup, evaluate text or open windows', () => {
  const root = new URL('../src', import.meta.url).pathname;
  for (const file of sources(root)) {
    const code = readFileSync(file, 'utf8');
    for (const pattern of [/\.innerHTML\b/, /\.outerHTML\b/, /insertAdjacentHTML/, /document\.write/, /\beval\(/, /new Function\(/, /window\.open\(/, /setAttribute\(\s*['"]style/, /\.cssText\b/]) {
      assert.ok(!pattern.test(code), `${file.slice(root.length)} uses ${pattern}`);
    }
  }
});
