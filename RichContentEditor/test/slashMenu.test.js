import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TextSelection } from '@tiptap/pm/state';
import { SideDocumentState } from '../src/model/documentState.js';
import { blockIdentityPlugin, moveToCell } from '../src/model/schema.js';
import { slashMenuOf, slashMenuPlugin } from '../src/model/slashMenu.js';
import { ids, para, schema } from './support.js';

// A note's editor state with the menu, typed into and keyed as the page's view would.
function noteEditor(blocks = [para(ids.a, '')], options = {}) {
  const chosen = [];
  const doc = new SideDocumentState(schema, { plugins: [blockIdentityPlugin(), slashMenuPlugin({ onChoose: (item) => chosen.push(item.id), ...options })] });
  doc.load({ blocks });
  const view = {
    get state() { return doc.getState(); },
    dispatch: (tr) => doc.setState(doc.getState().apply(tr)),
  };
  const plugin = doc.getState().plugins.find((p) => p.props.handleKeyDown);
  return {
    doc, chosen, view,
    type: (text) => { for (const ch of text) view.dispatch(view.state.tr.insertText(ch)); },
    key: (key, modifiers = {}) => plugin.props.handleKeyDown(view, { key, ...modifiers }),
    caretAt: (pos) => view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos))),
    endOfFirst: () => view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, view.state.doc.firstChild.nodeSize - 1))),
    menu: () => slashMenuOf(view.state),
    labels: () => slashMenuOf(view.state)?.items.map((i) => i.label) ?? null,
    text: () => view.state.doc.firstChild.textContent,
  };
}

test('"/" opens the menu at a line start or after a space, and nowhere else', () => {
  const list = { id: ids.b, payload: { items: [{ children: [], content: { runs: [{ marks: [], text: 'item', type: 'span' }] } }], style: 'bullet' }, type: 'list' };
  const cases = [
    { name: 'an empty line', blocks: [para(ids.a, '')], opens: true },
    { name: 'after a space', blocks: [para(ids.a, 'Heart ')], opens: true },
    { name: 'inside a word', blocks: [para(ids.a, 'and')], opens: false },
    { name: 'after a formula', blocks: [{ ...para(ids.a, ''), payload: { style: { alignment: 'leading', indentationLevel: 0 }, text: { runs: [{ latex: 'x', type: 'inlineFormula' }] } } }], opens: false },
    { name: 'in a code block', blocks: [{ id: ids.a, payload: { code: 'a ' }, type: 'codeBlock' }], opens: false },
    { name: 'in a list item', blocks: [list], opens: false, at: 6 },
  ];
  for (const each of cases) {
    const editor = noteEditor(each.blocks);
    if (each.at) editor.caretAt(each.at); else editor.endOfFirst();
    editor.type('/');
    assert.equal(editor.menu() !== null, each.opens, each.name);
    if (each.opens) assert.deepEqual(editor.labels(), ['Heading', 'Formula', 'Image', 'Table'], each.name);
  }
  const card = noteEditor([para(ids.a, '')], { isEnabled: () => false });
  card.endOfFirst();
  card.type('/');
  assert.equal(card.menu(), null, 'a page that does not offer the menu');
});

test('typing after "/" filters the entries; a space, no match or the caret leaving closes the menu with the text kept', () => {
  const cases = [
    { typed: '/ta', labels: ['Table'] },
    { typed: '/I', labels: ['Image'] },
    { typed: '/math', labels: ['Formula'] },
    { typed: '/h', labels: ['Heading'] },
    { typed: '/x', labels: null },
    { typed: '/tab ', labels: null },
    { typed: '/ /', labels: ['Heading', 'Formula', 'Image', 'Table'], name: 'a second slash after the space opens a menu of its own' },
  ];
  for (const { typed, labels, name } of cases) {
    const editor = noteEditor();
    editor.endOfFirst();
    editor.type(typed);
    assert.deepEqual(editor.labels(), labels, name ?? typed);
    assert.equal(editor.text(), typed, 'the text stays as typed');
  }
  const editor = noteEditor();
  editor.endOfFirst();
  editor.type('/f');
  editor.view.dispatch(editor.view.state.tr.delete(2, 3));
  assert.deepEqual(editor.labels(), ['Heading', 'Formula', 'Image', 'Table'], 'erasing the query shows every entry again');
  editor.view.dispatch(editor.view.state.tr.delete(1, 2));
  assert.equal(editor.menu(), null, 'erasing the "/" closes it');
  editor.type('x');
  editor.type('/');
  editor.caretAt(1);
  assert.equal(editor.menu(), null, 'the caret moved out of the typed text');
  editor.type('t');
  assert.equal(editor.menu(), null, 'and typing elsewhere opens nothing');
});

test('arrows move round the entries, Escape closes with the text kept, and only a new "/" opens it again', () => {
  const editor = noteEditor();
  editor.endOfFirst();
  assert.equal(editor.key('ArrowDown'), false, 'closed, the keys are the editor\'s');
  editor.type('/');
  const moves = [['ArrowDown', 1], ['ArrowDown', 2], ['ArrowDown', 3], ['ArrowDown', 0], ['ArrowUp', 3]];
  for (const [key, index] of moves) {
    assert.equal(editor.key(key), true);
    assert.equal(editor.menu().index, index, `${key} to ${index}`);
  }
  assert.equal(editor.key('b', { ctrlKey: true }), false, 'shortcuts pass on');
  assert.equal(editor.key('Escape'), true);
  assert.equal(editor.menu(), null);
  editor.type('ta');
  assert.equal(editor.menu(), null, 'letters after a dismissed menu are just text');
  assert.equal(editor.text(), '/ta');
  assert.deepEqual(editor.chosen, []);
});

test('Return or Tab takes the entry: a heading or a table is made in the page, a formula or an image left to its command', () => {
  const heading = noteEditor([para(ids.a, 'Cardiac cycle ')]);
  heading.endOfFirst();
  heading.type('/he');
  assert.equal(heading.key('Enter'), true);
  const [block] = heading.doc.side().blocks;
  assert.equal(block.type, 'heading');
  assert.equal(block.id, ids.a, 'the line keeps its id');
  assert.equal(block.payload.level, 2);
  assert.deepEqual(block.payload.content.text.runs.map((r) => r.text), ['Cardiac cycle ']);
  assert.equal(heading.menu(), null);

  for (const [typed, id] of [['/form', 'formula'], ['/', 'image']]) {
    const editor = noteEditor([para(ids.a, 'Notes ')]);
    editor.endOfFirst();
    editor.type(typed);
    if (id === 'image') editor.key('ArrowDown'), editor.key('ArrowDown');
    assert.equal(editor.key('Tab'), true);
    assert.deepEqual(editor.chosen, [id]);
    assert.equal(editor.text(), 'Notes ', `the "/" of ${id} goes`);
  }
});

test('a table from the menu replaces its empty line, takes the caret into its first cell, and Tab walks its cells and out', () => {
  const editor = noteEditor([para(ids.a, 'Drugs'), para(ids.b, '')]);
  editor.caretAt(editor.view.state.doc.content.size - 1);
  editor.type('/table');
  editor.key('Enter');
  const table = editor.doc.side().blocks[1];
  assert.equal(table.type, 'table');
  assert.equal(editor.doc.side().blocks.length, 2, 'the empty line became the table');
  assert.deepEqual(table.payload.rows.map((r) => r.cells.map((c) => c.header === true)), [[true, true], [false, false]]);

  const fakeEditor = { get state() { return editor.view.state; }, view: editor.view };
  editor.type('Drug');
  assert.equal(moveToCell(fakeEditor, 1), true);
  editor.type('Dose');
  moveToCell(fakeEditor, 1);
  editor.type('Digoxin');
  moveToCell(fakeEditor, -1);
  assert.equal(editor.view.state.selection.empty, false, 'going back selects the cell\'s text');
  moveToCell(fakeEditor, 1);
  moveToCell(fakeEditor, 1);
  editor.type('0.125 mg');
  assert.equal(moveToCell(fakeEditor, 1), true, 'Tab in the last cell leaves the table');
  editor.type('After');
  const [, written, after] = editor.doc.side().blocks;
  assert.deepEqual(written.payload.rows.map((r) => r.cells.map((c) => c.content.runs.map((x) => x.text).join(''))), [['Drug', 'Dose'], ['Digoxin', '0.125 mg']]);
  assert.equal(after.type, 'paragraph');
  assert.equal(after.payload.text.runs[0].text, 'After');
  editor.caretAt(1);
  assert.equal(moveToCell(fakeEditor, 1), false, 'outside a table Tab is not taken');
});

test('a stored table reads back as it was written, and one the editor cannot edit stays as it came', () => {
  const cell = (text, extra = {}) => ({ content: { runs: [{ marks: [], text, type: 'span' }] }, ...extra });
  const stored = { id: ids.c, payload: { rows: [{ cells: [cell('Drug', { header: true }), cell('Dose', { header: true, colspan: 2 })] }, { cells: [cell('A'), cell('1'), cell('2')] }] }, type: 'table' };
  const cases = [
    { name: 'an editable table', block: stored, kind: 'table' },
    { name: 'no rows', block: { id: ids.c, payload: { rows: [] }, type: 'table' }, kind: 'unsupportedBlock' },
    { name: 'a row without cells', block: { id: ids.c, payload: { rows: [{ cells: [] }] }, type: 'table' }, kind: 'unsupportedBlock' },
    { name: 'a span of one', block: { id: ids.c, payload: { rows: [{ cells: [cell('x', { rowspan: 1 })] }] }, type: 'table' }, kind: 'unsupportedBlock' },
    { name: 'a cell without content', block: { id: ids.c, payload: { rows: [{ cells: [{ header: true }] }] }, type: 'table' }, kind: 'unsupportedBlock' },
  ];
  for (const { name, block, kind } of cases) {
    const editor = noteEditor([para(ids.a, 'Title'), block]);
    assert.equal(editor.view.state.doc.child(1).type.name, kind, name);
    assert.equal(JSON.stringify(editor.doc.side().blocks[1]), JSON.stringify(block), `${name}: untouched, byte for byte`);
  }
  const editor = noteEditor([para(ids.a, 'Title'), stored]);
  const firstCell = editor.view.state.doc.firstChild.nodeSize + 3;
  editor.caretAt(firstCell + 4);
  editor.type('s');
  const edited = editor.doc.side().blocks[1];
  assert.equal(edited.payload.rows[0].cells[0].content.runs[0].text, 'Drugs');
  assert.deepEqual(edited.payload.rows[0].cells[1], { colspan: 2, content: { runs: [{ marks: [], text: 'Dose', type: 'span' }] }, header: true });
  assert.equal(editor.doc.selection(), null, 'a caret in a table is no text position of the note');
});
