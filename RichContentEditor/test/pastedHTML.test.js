import { test } from 'node:test';
import assert from 'node:assert/strict';
import { JSDOM } from 'jsdom';
import { DOMParser as SchemaParser, DOMSerializer } from '@tiptap/pm/model';
import { schema, newState, ids } from './support.js';
import { modelToSide } from '../src/model/sideDocument.js';

const { window } = new JSDOM('<!doctype html><body></body>');

// Reads HTML into the editor's schema the way a paste does.
function pasted(html) {
  const container = window.document.createElement('div');
  container.innerHTML = html; // jsdom runs no scripts and loads nothing here
  return SchemaParser.fromSchema(schema).parse(container).toJSON();
}

function allNodes(json, out = []) {
  out.push(json);
  for (const child of json.content ?? []) allNodes(child, out);
  return out;
}

test('pasted markup keeps text and drops scripts, handlers and foreign images', () => {
  const doc = pasted(`<p>safe <b>bold</b></p>
    <script>window.ran = true</script>
    <p><img src="x" onerror="window.ran = true">after</p>
    <img src="../../secret.png"><img src="tavrel-media://attachment/../${ids.img}/..">
    <p><a href="javascript:alert(1)">bad link</a> <a href="https://example.org">good link</a></p>
    <iframe src="https://example.org"></iframe>`);
  const nodes = allNodes(doc);
  const text = nodes.filter((n) => n.type === 'text').map((n) => n.text).join('|');
  assert.ok(!text.includes('window.ran'), 'script text is not content');
  assert.ok(text.includes('bad link') && text.includes('good link') && text.includes('after'));
  assert.equal(nodes.filter((n) => n.type === 'imageBlock' || n.type === 'inlineImage').length, 0);
  const links = nodes.flatMap((n) => n.marks ?? []).filter((m) => m.type === 'link').map((m) => m.attrs.href);
  assert.deepEqual(links, ['https://example.org']);
  assert.equal(window.ran, undefined);
});

test('pasted media images are rebuilt from their attachment id', () => {
  const doc = pasted(`<img src="tavrel-media://attachment/${ids.img.toLowerCase()}" alt="a" onerror="x()">`);
  const image = allNodes(doc).find((n) => n.type === 'imageBlock');
  assert.equal(image.attrs.attachmentID, ids.img);
  const dom = DOMSerializer.fromSchema(schema).serializeFragment(schema.nodeFromJSON(doc).content, { document: window.document });
  const holder = window.document.createElement('div');
  holder.append(dom);
  const img = holder.querySelector('img');
  assert.equal(img.getAttribute('src'), `tavrel-media://attachment/${ids.img}`);
  assert.equal(img.getAttribute('onerror'), null);
});

test('pasted blocks never take over ids, so a copied block becomes a new block', () => {
  const doc = pasted('<p data-block-id="X">one</p>');
  assert.equal(doc.content[0].attrs.blockId, null);
  assert.deepEqual(modelToSide(doc).blocks, []);
});

test('rendered documents carry text only as text nodes', () => {
  const state = newState();
  const evil = '<img src=x onerror="window.ran=1"><script>window.ran=1</script>';
  state.load({ blocks: [{ id: ids.a, payload: { code: evil, language: '"><script>' }, type: 'codeBlock' },
    { id: ids.b, payload: { accessibilityLabel: evil, alignment: 'center', latex: evil }, type: 'formula' },
    { id: ids.c, payload: { alignment: 'center', altText: evil, attachmentID: ids.img, caption: evil }, type: 'image' }] });
  const holder = window.document.createElement('div');
  holder.append(DOMSerializer.fromSchema(schema).serializeFragment(state.getState().doc.content, { document: window.document }));
  assert.equal(holder.querySelectorAll('script').length, 0);
  assert.equal(holder.querySelectorAll('img').length, 1);
  assert.ok(holder.textContent.includes('<script>'));
});
