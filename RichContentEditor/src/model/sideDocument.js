// The one mapping between a card side's JSON ({"blocks": [...]}, as the
// application's card content model writes it) and the editor's document model.
// Blocks the editor cannot show faithfully stay atoms carrying their JSON, and
// a block the user did not touch is written back exactly as it came.

import { canonicalUUID, isSafeLink } from './safety.js';

const textAlignments = ['leading', 'center', 'trailing', 'justified'];
const blockAlignments = ['leading', 'center', 'trailing'];
const plainMarks = { bold: 'bold', italic: 'italic', underline: 'underline', strikethrough: 'strike', code: 'code' };
const valuedMarks = { link: ['link', 'href'], textColor: ['textColor', 'color'], highlightColor: ['highlightColor', 'color'] };
const markKindOfNode = {
  bold: 'bold', italic: 'italic', underline: 'underline', strike: 'strikethrough', code: 'code',
  link: 'link', textColor: 'textColor', highlightColor: 'highlightColor',
};
export const imageGlyph = '\u{1F5BC}';

class UnreadableBlock extends Error {}

function fail(why) {
  throw new UnreadableBlock(why);
}

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isInteger = (v) => typeof v === 'number' && Number.isInteger(v);

function requiredString(object, key) {
  const value = object[key];
  if (typeof value !== 'string') fail(key);
  return value;
}

function optionalString(object, key) {
  const value = object[key];
  if (value === undefined || value === null) return null;
  if (typeof value !== 'string') fail(key);
  return value;
}

function oneOf(values, value, key) {
  if (!values.includes(value)) fail(key);
  return value;
}

// JSON text with object keys sorted, as the application's JSON writer emits it.
export function canonicalStringify(value) {
  if (Array.isArray(value)) return `[${value.map(canonicalStringify).join(',')}]`;
  if (isObject(value)) {
    const keys = Object.keys(value).filter((k) => value[k] !== undefined).sort();
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonicalStringify(value[k])}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

function compareScalars(a, b) {
  const x = Array.from(a.normalize('NFC'));
  const y = Array.from(b.normalize('NFC'));
  for (let i = 0; i < Math.min(x.length, y.length); i += 1) {
    const d = x[i].codePointAt(0) - y[i].codePointAt(0);
    if (d !== 0) return d;
  }
  return x.length - y.length;
}

const markKey = (mark) => (mark.value === undefined ? mark.type : `${mark.type}:${mark.value}`);

// Marks are a set written in the canonical order of their keys.
export function canonicalMarks(marks) {
  const unique = new Map();
  for (const mark of marks) unique.set(markKey(mark), mark);
  return [...unique.values()].sort((a, b) => compareScalars(markKey(a), markKey(b)));
}

// --- card side JSON -> editor model -------------------------------------

function marksToModel(marksJSON, report) {
  if (marksJSON === undefined || marksJSON === null) return [];
  if (!Array.isArray(marksJSON)) fail('marks');
  const marks = [];
  for (const mark of marksJSON) {
    if (!isObject(mark)) fail('marks');
    const type = requiredString(mark, 'type');
    if (plainMarks[type]) {
      marks.push({ type: plainMarks[type] });
    } else if (valuedMarks[type]) {
      const value = requiredString(mark, 'value');
      const [name, attr] = valuedMarks[type];
      if (name === 'link' && !isSafeLink(value)) {
        report.sanitized = true; // the text stays, the link does not
        continue;
      }
      marks.push({ type: name, attrs: { [attr]: value } });
    } else {
      fail('mark type');
    }
  }
  return marks;
}

function richTextToModel(text, report) {
  if (!isObject(text) || !Array.isArray(text.runs)) fail('text');
  const content = [];
  for (const run of text.runs) {
    if (!isObject(run)) fail('run');
    const type = requiredString(run, 'type');
    if (type === 'span') {
      const spanText = requiredString(run, 'text');
      const marks = marksToModel(run.marks, report);
      if (spanText.length > 0) content.push(marks.length ? { type: 'text', text: spanText, marks } : { type: 'text', text: spanText });
    } else if (type === 'inlineFormula') {
      content.push({ type: 'inlineFormula', attrs: { latex: requiredString(run, 'latex') } });
    } else if (type === 'inlineImage') {
      const id = canonicalUUID(run.attachmentID);
      if (!id) fail('attachmentID');
      content.push({ type: 'inlineImage', attrs: { attachmentID: id } });
    } else {
      fail('run type');
    }
  }
  return content;
}

function paragraphContentToModel(payload, report) {
  if (!isObject(payload) || !isObject(payload.style)) fail('payload');
  const alignment = oneOf(textAlignments, payload.style.alignment, 'alignment');
  const indentationLevel = payload.style.indentationLevel;
  if (!isInteger(indentationLevel)) fail('indentationLevel');
  return { attrs: { textAlign: alignment, indent: indentationLevel }, content: richTextToModel(payload.text, report) };
}

const listNodeType = (style) => (style === 'ordered' ? 'orderedList' : 'bulletList');

function listItemsToModel(items, style, report, depth) {
  if (!Array.isArray(items) || items.length === 0 || depth > 100) fail('items');
  return items.map((item) => {
    if (!isObject(item) || !Array.isArray(item.children)) fail('item');
    const content = [{ type: 'paragraph', content: richTextToModel(item.content, report) }];
    if (item.children.length > 0) content.push({ type: listNodeType(style), content: listItemsToModel(item.children, style, report, depth + 1) });
    return { type: 'listItem', content };
  });
}

// A span is read when it is a whole integer above 1; the card model writes no other.
function spanOf(cell, key) {
  const value = cell[key];
  if (value === undefined) return 1;
  if (!isInteger(value) || value < 2) fail(key);
  return value;
}

// A table the editor can edit: rows of cells with rich text, header flags and spans. Anything else
// (no rows, an empty row, a cell with other keys' values) stays an unsupported block, kept as it came.
function tableRowsToModel(payload, report) {
  if (!isObject(payload) || !Array.isArray(payload.rows) || payload.rows.length === 0) fail('rows');
  return payload.rows.map((row) => {
    if (!isObject(row) || !Array.isArray(row.cells) || row.cells.length === 0) fail('cells');
    return {
      type: 'tableRow',
      content: row.cells.map((cell) => {
        if (!isObject(cell)) fail('cell');
        if (cell.header !== undefined && typeof cell.header !== 'boolean') fail('header');
        const content = richTextToModel(cell.content, report);
        const attrs = { header: cell.header === true, colspan: spanOf(cell, 'colspan'), rowspan: spanOf(cell, 'rowspan') };
        return content.length ? { type: 'tableCell', attrs, content } : { type: 'tableCell', attrs };
      }),
    };
  });
}

function blockToModel(block, report) {
  if (!isObject(block)) fail('block');
  const blockId = canonicalUUID(block.id);
  if (!blockId || typeof block.type !== 'string' || !('payload' in block)) fail('envelope');
  const { payload } = block;
  switch (block.type) {
    case 'paragraph':
    case 'quote': {
      const p = paragraphContentToModel(payload, report);
      return { type: block.type, attrs: { blockId, ...p.attrs }, content: p.content };
    }
    case 'heading': {
      if (!isObject(payload) || !isInteger(payload.level)) fail('level');
      const p = paragraphContentToModel(payload.content, report);
      return { type: 'heading', attrs: { blockId, level: payload.level, ...p.attrs }, content: p.content };
    }
    case 'list': {
      if (!isObject(payload)) fail('payload');
      const style = oneOf(['bullet', 'ordered'], payload.style, 'style');
      return { type: listNodeType(style), attrs: { blockId }, content: listItemsToModel(payload.items, style, report, 1) };
    }
    case 'codeBlock': {
      if (!isObject(payload)) fail('payload');
      const code = requiredString(payload, 'code');
      const language = optionalString(payload, 'language');
      return { type: 'codeBlock', attrs: { blockId, language }, content: code ? [{ type: 'text', text: code }] : [] };
    }
    case 'image': {
      if (!isObject(payload)) fail('payload');
      const attachmentID = canonicalUUID(payload.attachmentID);
      if (!attachmentID) fail('attachmentID');
      const displayWidth = payload.displayWidth ?? null;
      if (displayWidth !== null && !(typeof displayWidth === 'number' && Number.isFinite(displayWidth))) fail('displayWidth');
      return {
        type: 'imageBlock',
        attrs: {
          blockId, attachmentID, caption: optionalString(payload, 'caption'), altText: optionalString(payload, 'altText'),
          alignment: oneOf(blockAlignments, payload.alignment, 'alignment'), displayWidth,
        },
      };
    }
    case 'formula': {
      if (!isObject(payload)) fail('payload');
      return {
        type: 'formulaBlock',
        attrs: {
          blockId, latex: requiredString(payload, 'latex'), alignment: oneOf(blockAlignments, payload.alignment, 'alignment'),
          accessibilityLabel: optionalString(payload, 'accessibilityLabel'),
        },
      };
    }
    case 'divider':
      return { type: 'divider', attrs: { blockId } };
    case 'table':
      return { type: 'table', attrs: { blockId }, content: tableRowsToModel(payload, report) };
    default:
      return fail('type');
  }
}

function unsupportedToModel(block) {
  const blockId = isObject(block) ? canonicalUUID(block.id) : null;
  const type = isObject(block) && typeof block.type === 'string' ? block.type : 'unknown';
  return { type: 'unsupportedBlock', attrs: { blockId, blockType: type, json: JSON.stringify(block) } };
}

// A side's JSON -> { doc: editor document JSON, originals }. `originals` maps
// a block id to the JSON text as it came and the form the editor writes for
// it once `normalize` (the schema's own reading) has read it, so an untouched block goes back byte for byte.
export function sideToModel(side, normalize = (node) => node) {
  if (!isObject(side) || !Array.isArray(side.blocks)) throw new TypeError('A card side is an object with a "blocks" list.');
  const originals = new Map();
  const content = side.blocks.map((block) => {
    const report = { sanitized: false };
    let node;
    try {
      node = blockToModel(block, report);
    } catch (error) {
      if (!(error instanceof UnreadableBlock)) throw error;
      return unsupportedToModel(block);
    }
    if (!report.sanitized && !originals.has(node.attrs.blockId)) {
      originals.set(node.attrs.blockId, { json: JSON.stringify(block), written: canonicalStringify(modelBlockToJSON(normalize(node))) });
    }
    return node;
  });
  if (content.length === 0) content.push({ type: 'paragraph', attrs: { blockId: null, textAlign: 'leading', indent: 0 } });
  return { doc: { type: 'doc', content }, originals };
}

// --- editor model -> card side JSON -------------------------------------

function marksToJSON(marks) {
  return canonicalMarks((marks ?? []).flatMap((mark) => {
    const kind = markKindOfNode[mark.type];
    if (!kind) return [];
    if (kind === 'link') return isSafeLink(mark.attrs?.href) ? [{ type: 'link', value: mark.attrs.href }] : [];
    if (kind === 'textColor' || kind === 'highlightColor') return typeof mark.attrs?.color === 'string' ? [{ type: kind, value: mark.attrs.color }] : [];
    return [{ type: kind }];
  }));
}

function runsOf(content) {
  const runs = [];
  for (const node of content ?? []) {
    if (node.type === 'text') runs.push({ marks: marksToJSON(node.marks), text: node.text, type: 'span' });
    else if (node.type === 'inlineFormula') runs.push({ latex: node.attrs.latex, type: 'inlineFormula' });
    else if (node.type === 'inlineImage' && canonicalUUID(node.attrs.attachmentID)) runs.push({ attachmentID: canonicalUUID(node.attrs.attachmentID), type: 'inlineImage' });
    else if (node.type === 'hardBreak') runs.push({ marks: [], text: '\n', type: 'span' });
  }
  return { runs };
}

function paragraphContentOf(node) {
  return { style: { alignment: node.attrs?.textAlign ?? 'leading', indentationLevel: node.attrs?.indent ?? 0 }, text: runsOf(node.content) };
}

function listItemsOf(listNode) {
  return (listNode.content ?? []).map((item) => {
    const parts = item.content ?? [];
    const paragraph = parts.find((p) => p.type === 'paragraph');
    const children = parts.filter((p) => p.type === 'bulletList' || p.type === 'orderedList').flatMap(listItemsOf);
    return { children, content: runsOf(paragraph?.content) };
  });
}

function modelBlockToJSON(node) {
  const id = node.attrs?.blockId;
  const make = (type, payload) => ({ id, payload, type });
  switch (node.type) {
    case 'paragraph':
    case 'quote':
      return make(node.type, paragraphContentOf(node));
    case 'heading':
      return make('heading', { content: paragraphContentOf(node), level: node.attrs.level });
    case 'bulletList':
    case 'orderedList':
      return make('list', { items: listItemsOf(node), style: node.type === 'orderedList' ? 'ordered' : 'bullet' });
    case 'codeBlock': {
      const payload = { code: (node.content ?? []).map((t) => t.text ?? '').join('') };
      if (typeof node.attrs.language === 'string' && node.attrs.language) payload.language = node.attrs.language;
      return make('codeBlock', payload);
    }
    case 'imageBlock': {
      const a = node.attrs;
      const payload = { alignment: a.alignment ?? 'center', attachmentID: canonicalUUID(a.attachmentID) };
      if (a.caption !== null && a.caption !== undefined) payload.caption = a.caption;
      if (a.altText !== null && a.altText !== undefined) payload.altText = a.altText;
      if (typeof a.displayWidth === 'number' && Number.isFinite(a.displayWidth)) payload.displayWidth = a.displayWidth;
      return make('image', payload);
    }
    case 'formulaBlock': {
      const a = node.attrs;
      const payload = { alignment: a.alignment ?? 'center', latex: a.latex ?? '' };
      if (a.accessibilityLabel !== null && a.accessibilityLabel !== undefined) payload.accessibilityLabel = a.accessibilityLabel;
      return make('formula', payload);
    }
    case 'divider':
      return make('divider', {});
    case 'table':
      return make('table', {
        rows: (node.content ?? []).map((row) => ({
          cells: (row.content ?? []).map((cell) => {
            const written = { content: runsOf(cell.content) };
            if (cell.attrs?.header) written.header = true;
            if (cell.attrs?.colspan > 1) written.colspan = cell.attrs.colspan;
            if (cell.attrs?.rowspan > 1) written.rowspan = cell.attrs.rowspan;
            return written;
          }),
        })),
      });
    default:
      return null;
  }
}

// Editor document JSON -> the side's JSON. Placeholders of images still being
// stored are not part of the document; blocks without an id get none here
// (the editor gives every block an id before it reports a document).
export function modelToSide(doc, originals = new Map()) {
  const blocks = [];
  // An empty side shows one empty paragraph of the editor's own; it is not a block.
  const only = doc.content?.length === 1 ? doc.content[0] : null;
  if (only?.type === 'paragraph' && !(only.content?.length) && !originals.has(only.attrs?.blockId)) return { blocks };
  for (const node of doc.content ?? []) {
    if (node.type === 'imagePlaceholder') continue;
    if (node.type === 'unsupportedBlock') {
      blocks.push(JSON.parse(node.attrs.json));
      continue;
    }
    const block = modelBlockToJSON(node);
    if (!block || !block.id) continue;
    const original = originals.get(block.id);
    blocks.push(original && original.written === canonicalStringify(block) ? JSON.parse(original.json) : block);
  }
  return { blocks };
}

// --- plain text and grapheme offsets --------------------------------------

// Made on first use: a segmenter loads its break rules, which would delay every page's start.
let segmenter;

function graphemeSegmenter() {
  segmenter ??= typeof Intl !== 'undefined' && Intl.Segmenter ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null;
  return segmenter;
}

export function graphemeCount(text) {
  const graphemes = graphemeSegmenter();
  if (!graphemes) return Array.from(text).length;
  let count = 0;
  for (const _ of graphemes.segment(text)) count += 1;
  return count;
}

function inlinePlainText(content) {
  return (content ?? []).map((n) => (n.type === 'text' ? n.text : n.type === 'inlineFormula' ? `$${n.attrs.latex}$` : n.type === 'inlineImage' ? imageGlyph : n.type === 'hardBreak' ? '\n' : '')).join('');
}

function itemPlainText(item) {
  const parts = item.content ?? [];
  const own = inlinePlainText(parts.find((p) => p.type === 'paragraph')?.content);
  const children = parts.filter((p) => p.type === 'bulletList' || p.type === 'orderedList').flatMap((l) => l.content ?? []);
  return [own, ...children.map(itemPlainText)].join(' ');
}

// The block's plain text as the card content model defines it.
export function blockPlainText(node) {
  switch (node.type) {
    case 'paragraph': case 'heading': case 'quote': return inlinePlainText(node.content);
    case 'bulletList': case 'orderedList': return (node.content ?? []).map(itemPlainText).join(' • ');
    case 'codeBlock': return inlinePlainText(node.content);
    case 'imageBlock': return `${imageGlyph} ${node.attrs.altText ?? node.attrs.attachmentID}`;
    case 'formulaBlock': return node.attrs.latex;
    case 'divider': return '—';
    case 'unsupportedBlock': return `Unsupported: ${node.attrs.blockType}`;
    // As the card content model reads a table: a block of its own it has no text for.
    case 'table': return 'Unsupported: table';
    default: return '';
  }
}
