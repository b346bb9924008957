// The editor's schema: one node or mark per part of a card side, nothing more.
// Nodes render through DOM specs only (no HTML strings), and HTML parsing reads
// only what the schema knows, so pasted markup never reaches the page as is.

import { Extension, Mark, Node, mergeAttributes } from '@tiptap/core';
import { Plugin, TextSelection } from '@tiptap/pm/state';
import StarterKit from '@tiptap/starter-kit';
import Paragraph from '@tiptap/extension-paragraph';
import Heading from '@tiptap/extension-heading';
import ListItem from '@tiptap/extension-list-item';
import CodeBlock from '@tiptap/extension-code-block';
import Code from '@tiptap/extension-code';
import { attachmentIDFromMediaURL, isSafeLink, mediaURL, randomUUID } from './safety.js';

const alignments = ['leading', 'center', 'trailing', 'justified'];
const blockAlignments = ['leading', 'center', 'trailing'];

// Ids come from documents and from the editor, never from pasted HTML, so a
// pasted copy of a block is a new block.
const BlockIdentity = Extension.create({
  name: 'blockIdentity',
  addProseMirrorPlugins: () => [blockIdentityPlugin()],
  addGlobalAttributes() {
    return [
      {
        types: ['paragraph', 'heading', 'quote', 'bulletList', 'orderedList', 'codeBlock', 'imageBlock', 'formulaBlock', 'divider', 'imagePlaceholder', 'table'],
        attributes: { blockId: { default: null, keepOnSplit: false, parseHTML: () => null, renderHTML: () => ({}) } },
      },
      {
        types: ['paragraph', 'heading', 'quote'],
        attributes: {
          textAlign: {
            default: 'leading',
            parseHTML: (el) => (alignments.includes(el.dataset.align) ? el.dataset.align : 'leading'),
            renderHTML: (attrs) => ({ 'data-align': attrs.textAlign }),
          },
          indent: {
            default: 0,
            parseHTML: () => 0,
            renderHTML: (attrs) => ({ 'data-indent': String(Math.max(0, Math.min(8, attrs.indent | 0))) }),
          },
        },
      },
    ];
  },
});

// Gives a fresh id to every top-level block without one, and to each block
// that repeats an id more often than `before` did (a split or a pasted copy);
// null when nothing needs one. Ids that came repeated stay as they came, and
// unsupported blocks keep exactly what they came with.
export function blockIDTransaction(state, before = state.doc) {
  const allowed = new Map();
  before.forEach((node) => {
    const id = node.attrs.blockId;
    if (id) allowed.set(id, (allowed.get(id) ?? 0) + 1);
  });
  const seen = new Map();
  let tr = null;
  state.doc.forEach((node, offset) => {
    if (!('blockId' in node.attrs) || node.type.name === 'unsupportedBlock') return;
    const id = node.attrs.blockId;
    const count = id ? (seen.get(id) ?? 0) + 1 : 0;
    if (id && count <= Math.max(1, allowed.get(id) ?? 0)) {
      seen.set(id, count);
      return;
    }
    const fresh = randomUUID();
    seen.set(fresh, 1);
    tr = (tr ?? state.tr).setNodeMarkup(offset, undefined, { ...node.attrs, blockId: fresh });
  });
  return tr;
}

export function blockIdentityPlugin() {
  return new Plugin({
    appendTransaction: (transactions, old, state) => (transactions.some((t) => t.docChanged) ? blockIDTransaction(state, old.doc) : null),
  });
}

const Quote = Node.create({
  name: 'quote',
  group: 'block',
  content: 'inline*',
  defining: true,
  parseHTML: () => [{ tag: 'blockquote' }],
  renderHTML: ({ HTMLAttributes }) => ['blockquote', HTMLAttributes, 0],
});

const Divider = Node.create({
  name: 'divider',
  group: 'block',
  atom: true,
  parseHTML: () => [{ tag: 'hr' }],
  renderHTML: ({ HTMLAttributes }) => ['hr', HTMLAttributes],
});

const ImageBlock = Node.create({
  name: 'imageBlock',
  group: 'block',
  atom: true,
  draggable: true,
  addAttributes: () => ({
    attachmentID: { default: null, parseHTML: (el) => attachmentIDFromMediaURL(el.getAttribute('src')) },
    caption: { default: null, parseHTML: () => null },
    altText: { default: null, parseHTML: (el) => el.getAttribute('alt') || null },
    alignment: { default: 'center', parseHTML: () => 'center' },
    displayWidth: { default: null, parseHTML: () => null },
  }),
  // Only images already in the media store are read from HTML; any other
  // address ("../", http, data) is dropped with its element.
  parseHTML: () => [{ tag: 'img[src]', getAttrs: (el) => (attachmentIDFromMediaURL(el.getAttribute('src')) ? null : false) }],
  renderHTML: ({ node }) => {
    const img = ['img', { src: mediaURL(node.attrs.attachmentID) ?? '', alt: node.attrs.altText ?? '', 'data-caption': node.attrs.caption ?? '' }];
    return ['figure', { class: 'image-block', 'data-align': blockAlignments.includes(node.attrs.alignment) ? node.attrs.alignment : 'center' }, img];
  },
});

const ImagePlaceholder = Node.create({
  name: 'imagePlaceholder',
  group: 'block',
  atom: true,
  parseHTML: () => [],
  renderHTML: () => ['div', { class: 'image-placeholder', 'aria-label': 'Adding image' }],
});

const FormulaBlock = Node.create({
  name: 'formulaBlock',
  group: 'block',
  atom: true,
  addAttributes: () => ({
    latex: { default: '', parseHTML: (el) => el.textContent ?? '' },
    alignment: { default: 'center', parseHTML: () => 'center' },
    accessibilityLabel: { default: null, parseHTML: () => null },
  }),
  parseHTML: () => [{ tag: 'div[data-formula]' }],
  renderHTML: ({ node }) => ['div', { 'data-formula': '', class: 'formula-block', 'data-align': node.attrs.alignment }, node.attrs.latex],
});

const InlineFormula = Node.create({
  name: 'inlineFormula',
  group: 'inline',
  inline: true,
  atom: true,
  addAttributes: () => ({ latex: { default: '', parseHTML: (el) => el.textContent ?? '' } }),
  parseHTML: () => [{ tag: 'span[data-formula]' }],
  renderHTML: ({ node }) => ['span', { 'data-formula': '', class: 'inline-formula' }, node.attrs.latex],
});

const InlineImage = Node.create({
  name: 'inlineImage',
  group: 'inline',
  inline: true,
  atom: true,
  addAttributes: () => ({ attachmentID: { default: null, parseHTML: (el) => attachmentIDFromMediaURL(el.getAttribute('src')) } }),
  parseHTML: () => [{ tag: 'img[data-inline][src]', getAttrs: (el) => (attachmentIDFromMediaURL(el.getAttribute('src')) ? null : false) }],
  renderHTML: ({ node }) => ['img', { 'data-inline': '', class: 'inline-image', src: mediaURL(node.attrs.attachmentID) ?? '', alt: '' }],
});

// A table of rows of cells, each cell one line of rich text; stored as the card model's "table"
// block. Pasted tables are not read (cells would need more than one line). Tab and Shift+Tab walk the
// cells; Tab in the last cell leaves the table.
const Table = Node.create({
  name: 'table',
  group: 'block',
  content: 'tableRow+',
  isolating: true,
  parseHTML: () => [],
  renderHTML: () => ['table', { class: 'table-block' }, ['tbody', 0]],
  addKeyboardShortcuts() {
    return { Tab: () => moveToCell(this.editor, 1), 'Shift-Tab': () => moveToCell(this.editor, -1) };
  },
});

const TableRow = Node.create({
  name: 'tableRow',
  content: 'tableCell+',
  parseHTML: () => [],
  renderHTML: () => ['tr', 0],
});

const TableCell = Node.create({
  name: 'tableCell',
  content: 'inline*',
  isolating: true,
  addAttributes: () => ({
    header: { default: false, parseHTML: () => false },
    colspan: { default: 1, parseHTML: () => 1 },
    rowspan: { default: 1, parseHTML: () => 1 },
  }),
  parseHTML: () => [],
  renderHTML: ({ node }) => {
    const attrs = {};
    if (node.attrs.colspan > 1) attrs.colspan = String(node.attrs.colspan);
    if (node.attrs.rowspan > 1) attrs.rowspan = String(node.attrs.rowspan);
    return [node.attrs.header ? 'th' : 'td', attrs, 0];
  },
});

// The cell starts of the table around the caret, in reading order, and the index of the caret's cell.
function tableCells(state) {
  const { $head } = state.selection;
  for (let depth = $head.depth; depth > 0; depth -= 1) {
    if ($head.node(depth).type.name !== 'table') continue;
    const start = $head.start(depth);
    const cells = [];
    let current = -1;
    $head.node(depth).descendants((node, offset) => {
      if (node.type.name !== 'tableCell') return true;
      const from = start + offset + 1;
      if ($head.pos >= from && $head.pos <= from + node.content.size) current = cells.length;
      cells.push({ from, to: from + node.content.size });
      return false;
    });
    return { cells, current, after: $head.after(depth) };
  }
  return null;
}

// Tab's move inside a table: to the next or previous cell with its text selected; past the last cell
// out of the table onto the block after it (an empty paragraph made when there is none). Outside a
// table the key is not taken.
export function moveToCell(editor, step) {
  const { state } = editor;
  const table = tableCells(state);
  if (!table || table.current < 0) return false;
  const next = table.current + step;
  if (next < 0) return true;
  let tr = state.tr;
  if (next >= table.cells.length) {
    let at = table.after;
    const following = state.doc.nodeAt(at);
    if (!following || !following.isTextblock) {
      tr = tr.insert(at, state.schema.nodes.paragraph.create());
    }
    at += 1;
    tr = tr.setSelection(TextSelection.create(tr.doc, at));
  } else {
    const cell = table.cells[next];
    tr = tr.setSelection(TextSelection.create(tr.doc, cell.from, cell.to));
  }
  editor.view.dispatch(tr.scrollIntoView());
  return true;
}

// An empty table of `rows` by `columns` cells whose first row is its header, for `insertTable`.
export function emptyTable(schema, rows = 2, columns = 2) {
  const row = (header) => schema.nodes.tableRow.create(null,
    Array.from({ length: columns }, () => schema.nodes.tableCell.create({ header })));
  return schema.nodes.table.create(null, Array.from({ length: rows }, (_, index) => row(index === 0)));
}

// A block this editor cannot edit: shown as a labelled atom, written back as it came.
const UnsupportedBlock = Node.create({
  name: 'unsupportedBlock',
  group: 'block',
  atom: true,
  addAttributes: () => ({ blockId: { default: null }, blockType: { default: 'unknown' }, json: { default: '{}' } }),
  parseHTML: () => [],
  renderHTML: ({ node }) => ['div', { class: 'unsupported-block', contenteditable: 'false' }, `Unsupported: ${node.attrs.blockType}`],
});

// Colours are kept as given and reach the page only through the style object
// (never as style text), where anything that is not a colour is ignored.
function colourMark(name, property) {
  return Mark.create({
    name,
    addAttributes: () => ({ color: { default: null, parseHTML: () => null } }),
    parseHTML: () => [],
    renderHTML: ({ mark }) => {
      if (typeof document === 'undefined') return ['span', { class: name }, 0];
      const span = document.createElement('span');
      span.className = name;
      span.style[property] = String(mark.attrs.color ?? '');
      return { dom: span, contentDOM: span };
    },
  });
}

// `renderFormula(element, latex, displayMode)` draws formulas in the page; the
// schema alone (tests, reading) shows their source.
function withFormulaView(node, renderFormula, tag, displayMode) {
  if (!renderFormula) return node;
  return node.extend({
    addNodeView: () => ({ node: viewed }) => {
      const dom = document.createElement(tag);
      dom.className = displayMode ? 'formula-block' : 'inline-formula';
      dom.dataset.align = viewed.attrs.alignment ?? '';
      renderFormula(dom, viewed.attrs.latex, displayMode);
      return { dom };
    },
  });
}

export function schemaExtensions({ codeBlock, renderFormula } = {}) {
  return [
    StarterKit.configure({
      blockquote: false, codeBlock: false, horizontalRule: false, hardBreak: false, paragraph: false, heading: false, listItem: false, code: false,
      link: {
        openOnClick: false,
        autolink: false,
        linkOnPaste: false,
        protocols: [],
        isAllowedUri: (url) => isSafeLink(url),
        HTMLAttributes: { target: null, rel: 'noopener noreferrer nofollow' },
      },
    }),
    Paragraph,
    // A code span may also be bold or a link; the card model allows any set of marks.
    Code.extend({ excludes: '' }),
    Heading.extend({
      addAttributes() {
        return { level: { default: 1, rendered: false } };
      },
      renderHTML({ node, HTMLAttributes }) {
        return [`h${Math.max(1, Math.min(6, node.attrs.level | 0))}`, mergeAttributes(HTMLAttributes, { 'data-level': String(node.attrs.level) }), 0];
      },
    }).configure({ levels: [1, 2, 3, 4, 5, 6] }),
    ListItem.extend({ content: 'paragraph (bulletList | orderedList)?' }),
    codeBlock ?? CodeBlock.configure({ HTMLAttributes: {} }),
    Quote, Divider, ImageBlock, ImagePlaceholder, UnsupportedBlock, Table, TableRow, TableCell,
    withFormulaView(FormulaBlock, renderFormula, 'div', true), withFormulaView(InlineFormula, renderFormula, 'span', false), InlineImage,
    colourMark('textColor', 'color'), colourMark('highlightColor', 'backgroundColor'),
    BlockIdentity,
  ];
}
