import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { newState, ids, para } from './support.js';
import { canonicalStringify } from '../src/model/sideDocument.js';
import { TextSelection } from '@tiptap/pm/state';

const everyKind = JSON.parse(readFileSync(new URL('./fixtures/every-block-kind.json', import.meta.url), 'utf8'));

test('every block kind survives load then read-back byte for byte', () => {
  const state = newState();
  state.load(everyKind);
  assert.equal(JSON.stringify(state.side()), JSON.stringify(everyKind));
  // The editor model's own JSON round trip keeps it too.
  const again = newState();
  again.load(JSON.parse(JSON.stringify(state.side())));
  assert.equal(JSON.stringify(again.side()), JSON.stringify(everyKind));
});

test('an edited block is written in the canonical form, the others as they came', () => {
  const state = newState();
  state.load(everyKind);
  const s = state.getState();
  state.setState(s.apply(s.tr.insertText('X', 1)));
  const out = state.side();
  assert.equal(out.blocks.length, everyKind.blocks.length);
  assert.equal(out.blocks[0].payload.text.runs.map((r) => r.text ?? '').join('').startsWith('X'), true);
  for (let i = 1; i < out.blocks.length; i += 1) assert.equal(JSON.stringify(out.blocks[i]), JSON.stringify(everyKind.blocks[i]));
});

test('unreadable blocks stay atoms carrying their JSON', () => {
  const odd = [
    { id: ids.a, payload: { any: [1, 2.5, null] }, type: 'timeline' },
    { payload: {}, type: 'paragraph' },
    { id: ids.b, payload: { style: { alignment: 'sideways', indentationLevel: 0 }, text: { runs: [] } }, type: 'paragraph' },
    { id: ids.c, payload: { items: [], style: 'bullet' }, type: 'list' },
    'not a block',
  ];
  const state = newState();
  state.load({ blocks: odd });
  assert.equal(state.getState().doc.childCount, odd.length);
  state.getState().doc.forEach((n) => assert.equal(n.type.name, 'unsupportedBlock'));
  assert.equal(JSON.stringify(state.side()), JSON.stringify({ blocks: odd }));
});

test('links other than http, https and mailto do not survive load', () => {
  const cases = [
    ['javascript:alert(1)', false], ['JavaScript:alert(1)', false], [' javascript:alert(1)', false], ['data:text/html,x', false],
    ['file:///etc/passwd', false], ['tavrel-media://attachment/' + ids.img, false], ['../x', false],
    ['https://example.org/a?b=1', true], ['http://example.org', true], ['mailto:someone@example.org', true],
  ];
  for (const [href, kept] of cases) {
    const state = newState();
    state.load({ blocks: [para(ids.a, 'see', [{ type: 'link', value: href }])] });
    const runs = state.side().blocks[0].payload.text.runs;
    assert.deepEqual(runs[0].marks, kept ? [{ type: 'link', value: href }] : [], href);
    assert.equal(runs[0].text, 'see');
  }
});

test('marks are written as a set in canonical order', () => {
  const state = newState();
  const marks = [{ type: 'underline' }, { type: 'link', value: 'https://b.example' }, { type: 'bold' }, { type: 'bold' }, { type: 'code' }];
  state.load({ blocks: [para(ids.a, 'x', marks)] });
  const s = state.getState();
  state.setState(s.apply(s.tr.insertText('y', 2)));
  assert.deepEqual(state.side().blocks[0].payload.text.runs[0].marks.map((m) => m.type), ['bold', 'code', 'link', 'underline']);
});

test('blocks made by the editor get fresh unique ids, loaded ids stay', () => {
  const state = newState();
  state.load({ blocks: [para(ids.a, 'one two')] });
  const s = state.getState();
  // A split, then a copy of the first block pasted after it: both new blocks get new ids.
  const split = s.applyTransaction(s.tr.split(4)).state;
  state.setState(split.applyTransaction(split.tr.insert(split.doc.content.size, split.doc.firstChild)).state);
  const out = state.side().blocks;
  assert.equal(out.length, 3);
  assert.equal(new Set(out.map((b) => b.id)).size, 3);
  assert.equal(out[0].id, ids.a);
  assert.match(out[1].id, /^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$/);
  assert.equal(canonicalStringify(out[1].payload.text.runs), canonicalStringify([{ marks: [], text: ' two', type: 'span' }]));
});

test('selection offsets count graphemes of the block plain text', () => {
  const state = newState();
  const family = '👨‍👩‍👧';
  state.load({ blocks: [para(ids.a, `${family}é̂x`)] });
  const end = state.getState().doc.firstChild.nodeSize - 1;
  const at = (pos) => state.textPosition(pos).offset;
  assert.equal(at(1), 0);
  assert.equal(at(1 + family.length), 1);
  assert.equal(at(end), 3);
});

test('insertLink adds only http, https and mailto links', () => {
  for (const [href, kept] of [['javascript:alert(1)', false], ['../up', false], ['https://example.org', true]]) {
    const state = newState();
    state.load({ blocks: [para(ids.a, 'word')] });
    const s = state.getState();
    state.setState(s.apply(s.tr.setSelection(TextSelection.create(s.doc, 1, 5))));
    const tr = state.linkTransaction(href);
    assert.equal(tr !== null, kept, href);
    if (tr) state.setState(state.getState().apply(tr));
    assert.deepEqual(state.side().blocks[0].payload.text.runs[0].marks, kept ? [{ type: 'link', value: href }] : []);
  }
});

test('an empty side stays empty, and an emptied loaded block stays a block', () => {
  const state = newState();
  state.load({ blocks: [] });
  assert.equal(state.getState().doc.childCount, 1, 'the editor shows one empty paragraph');
  assert.deepEqual(state.side(), { blocks: [] });
  state.load({ blocks: [para(ids.a, 'x')] });
  const s = state.getState();
  state.setState(s.apply(s.tr.delete(1, 2)));
  assert.deepEqual(state.side().blocks.map((b) => b.id), [ids.a]);
});

test('ids that came repeated stay; only the editor\'s own copies get new ones', () => {
  const state = newState();
  const twice = { blocks: [para(ids.a, 'one'), para(ids.a, 'two')] };
  state.load(twice);
  assert.equal(JSON.stringify(state.side()), JSON.stringify(twice));
  const s = state.getState();
  state.setState(s.applyTransaction(s.tr.insertText('!', 2)).state);
  assert.deepEqual(state.side().blocks.map((b) => b.id), [ids.a, ids.a]);
});
