import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TextSelection, NodeSelection } from '@tiptap/pm/state';
import { newState, ids, para } from './support.js';

const newImage = 'B1B1B1B1-2222-4333-8444-555566667777';
const apply = (state, tr) => state.setState(state.getState().applyTransaction(tr).state);

test('a stored image takes the place of its placeholder or image block, keeping the block id', () => {
  const state = newState();
  state.load({ blocks: [para(ids.a, 'text'), { id: ids.b, payload: { alignment: 'leading', altText: 'old', attachmentID: ids.img }, type: 'image' }] });
  const s = state.getState();
  apply(state, s.tr.insert(s.doc.content.size, state.schema.nodes.imagePlaceholder.create({ blockId: ids.c })));
  assert.equal(state.side().blocks.length, 2, 'a placeholder is not part of the document');

  apply(state, state.imageIngestedTransaction({ attachmentID: newImage.toLowerCase(), altText: 'pasted', replacingBlockID: ids.c }));
  apply(state, state.imageIngestedTransaction({ attachmentID: newImage, replacingBlockID: ids.b }));
  const [, replaced, fromPlaceholder] = state.side().blocks;
  assert.deepEqual(replaced, { id: ids.b, payload: { alignment: 'leading', altText: 'old', attachmentID: newImage }, type: 'image' });
  assert.deepEqual(fromPlaceholder, { id: ids.c, payload: { alignment: 'center', altText: 'pasted', attachmentID: newImage }, type: 'image' });
  assert.equal(state.imageIngestedTransaction({ attachmentID: '../x' }), null);
  assert.equal(state.imageIngestedTransaction({ attachmentID: newImage, replacingBlockID: ids.a }), null, 'only images are replaced');
});

test('a failed image removes only its placeholder', () => {
  const state = newState();
  state.load({ blocks: [para(ids.a, 'text')] });
  const s = state.getState();
  apply(state, s.tr.insert(s.doc.content.size, state.schema.nodes.imagePlaceholder.create({ blockId: ids.c })));
  assert.equal(state.placeholderRemovalTransaction(ids.a), null);
  apply(state, state.placeholderRemovalTransaction(ids.c));
  assert.equal(state.getState().doc.childCount, 1);
});

test('an inline pick goes into the text', () => {
  const state = newState();
  state.load({ blocks: [para(ids.a, 'ab')] });
  const s = state.getState();
  apply(state, s.tr.setSelection(TextSelection.create(s.doc, 2)));
  apply(state, state.imageIngestedTransaction({ attachmentID: newImage }, 'inline'));
  assert.deepEqual(state.side().blocks[0].payload.text.runs.map((r) => r.type), ['span', 'inlineImage', 'span']);
});

// Keys typed right after an image went in must not replace it: the caret goes on in the line after
// the image, a new empty one where none follows.
test('a block image leaves the caret in a line after it, so typing keeps the image', () => {
  for (const [name, blocks, caret] of [
    ['an empty last line', [para(ids.a, 'ab'), para(ids.b, '')], 5],
    ['an empty line before text', [para(ids.a, ''), para(ids.b, 'cd')], 1],
    ['mid-line', [para(ids.a, 'abcd')], 3],
  ]) {
    const state = newState();
    state.load({ blocks });
    const s = state.getState();
    apply(state, s.tr.setSelection(TextSelection.create(s.doc, caret)));
    apply(state, state.imageIngestedTransaction({ attachmentID: newImage }));
    apply(state, state.getState().tr.insertText('typed'));
    const side = state.side().blocks;
    assert.ok(side.some((block) => block.type === 'image'), `${name}: the image stays`);
    const image = side.findIndex((block) => block.type === 'image');
    const after = side[image + 1];
    assert.equal(after?.type, 'paragraph', `${name}: a line follows the image`);
    assert.ok(after.payload.text.runs.map((run) => run.text).join('').startsWith('typed'), `${name}: typing goes after the image`);
  }
});

test('block commands move, duplicate and delete the block at the selection', () => {
  const state = newState();
  state.load({ blocks: [para(ids.a, 'a'), para(ids.b, 'b'), { id: ids.c, payload: {}, type: 'divider' }] });
  const order = () => state.side().blocks.map((b) => b.id);
  const s = state.getState();
  apply(state, s.tr.setSelection(TextSelection.create(s.doc, 4)));
  apply(state, state.blockTransaction('moveBlockDown'));
  assert.deepEqual(order(), [ids.a, ids.c, ids.b]);
  assert.equal(state.blockTransaction('moveBlockDown'), null);
  apply(state, state.blockTransaction('moveBlockUp'));
  apply(state, state.blockTransaction('moveBlockUp'));
  assert.deepEqual(order(), [ids.b, ids.a, ids.c]);
  apply(state, state.blockTransaction('duplicateBlock'));
  const copy = order()[1];
  assert.ok(![ids.a, ids.b, ids.c].includes(copy), 'a duplicate is a new block');
  assert.deepEqual(state.side().blocks[1].payload, para(ids.b, 'b').payload);
  const t = state.getState();
  apply(state, t.tr.setSelection(NodeSelection.create(t.doc, t.doc.content.size - 1)));
  apply(state, state.blockTransaction('deleteBlock'));
  assert.deepEqual(order(), [ids.b, copy, ids.a]);
});

test('selections report marks and grapheme offsets', () => {
  const state = newState();
  state.load({ blocks: [{ id: ids.a, payload: { style: { alignment: 'leading', indentationLevel: 0 }, text: { runs: [
    { marks: [{ type: 'bold' }], text: 'ab', type: 'span' }, { marks: [{ type: 'bold' }, { type: 'italic' }], text: 'cd', type: 'span' }] } }, type: 'paragraph' }] });
  const s = state.getState();
  apply(state, s.tr.setSelection(TextSelection.create(s.doc, 5, 2)));
  assert.deepEqual(state.selection(), {
    activeMarks: ['bold'], anchor: { blockID: ids.a, offset: 4 }, blockTypes: ['paragraph'], head: { blockID: ids.a, offset: 1 },
    kind: 'text', mixedMarks: ['italic'],
  });
});
