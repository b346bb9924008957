// The edited side as editor state: loading a side, reading it back, grapheme
// offsets for selections, links, and the rebase of local edits onto a re-seed.
// Works on ProseMirror state alone, so the page and the tests share it.

import { EditorState, NodeSelection, Selection, TextSelection } from '@tiptap/pm/state';
import { blockPlainText, canonicalStringify, graphemeCount, modelToSide, sideToModel } from './sideDocument.js';
import { canonicalUUID, isSafeLink } from './safety.js';
import { blockIDTransaction, blockIdentityPlugin } from './schema.js';

// A block just put in stands selected when no line follows it, and the next key would replace it:
// the caret goes into the line after it instead, a new empty one where none follows.
function caretAfterSelectedBlock(tr, schema) {
  if (!(tr.selection instanceof NodeSelection) || !tr.selection.node.isBlock) return tr;
  const after = tr.selection.to;
  if (!tr.doc.nodeAt(after)?.isTextblock) tr.insert(after, schema.nodes.paragraph.create());
  return tr.setSelection(TextSelection.create(tr.doc, after + 1));
}

export class SideDocumentState {
  constructor(schema, { getState, setState, plugins = [blockIdentityPlugin()] } = {}) {
    this.schema = schema;
    this.originals = new Map();
    this.plugins = plugins;
    let own = EditorState.create({ schema, plugins });
    this.getState = getState ?? (() => own);
    this.setState = setState ?? ((s) => { own = s; });
  }

  // Replaces the whole document with a side; ids stay as they came.
  load(side) {
    const normalize = (json) => this.schema.nodeFromJSON(json).toJSON();
    const { doc, originals } = sideToModel(side, normalize);
    this.originals = originals;
    const state = EditorState.create({ schema: this.schema, doc: this.schema.nodeFromJSON(doc), plugins: this.getState().plugins });
    this.setState(withBlockIDs(state) ?? state);
  }

  side() {
    return modelToSide(this.getState().doc.toJSON(), this.originals);
  }

  // The whole editor state, selection and history included, to be put back as it was.
  kept() {
    return { state: this.getState(), originals: new Map(this.originals) };
  }

  putBack(kept) {
    this.originals = new Map(kept.originals);
    this.setState(kept.state);
  }

  // Puts a side's content in at the selection, its first and last paragraphs joining the ones
  // around the caret, as if it had been typed there.
  sideInsertionTransaction(side) {
    const normalize = (json) => this.schema.nodeFromJSON(json).toJSON();
    const { doc, originals } = sideToModel(side, normalize);
    const model = this.schema.nodeFromJSON(doc);
    if (model.childCount === 0) return null;
    for (const [id, original] of originals) this.originals.set(id, original);
    const size = model.content.size;
    const joins = model.firstChild.isTextblock && model.lastChild.isTextblock;
    return this.getState().tr.replaceSelection(joins ? model.slice(1, size - 1) : model.slice(0, size)).scrollIntoView();
  }

  // Adds a link over the selection; any address but http, https and mailto does nothing.
  linkTransaction(href) {
    const state = this.getState();
    if (!isSafeLink(href) || state.selection.empty) return null;
    const { from, to } = state.selection;
    return state.tr.addMark(from, to, this.schema.marks.link.create({ href }));
  }

  // Where a top-level block with this id starts, or -1.
  blockOffset(blockID) {
    let found = -1;
    this.getState().doc.forEach((node, offset) => {
      if (found < 0 && node.attrs.blockId === blockID) found = offset;
    });
    return found;
  }

  // A stored image arrives: it takes the place of the named placeholder or
  // image block (keeping that block's id), or goes in at the selection as a
  // block or inline, as the picker was asked.
  imageIngestedTransaction({ attachmentID, altText, replacingBlockID }, insertion = 'block') {
    const id = canonicalUUID(attachmentID);
    if (!id) return null;
    const state = this.getState();
    const alt = typeof altText === 'string' ? altText : null;
    const target = typeof replacingBlockID === 'string' ? this.blockOffset(canonicalUUID(replacingBlockID)) : -1;
    if (target >= 0) {
      const node = state.doc.nodeAt(target);
      if (node.type.name === 'imageBlock') return state.tr.setNodeMarkup(target, undefined, { ...node.attrs, attachmentID: id, altText: alt ?? node.attrs.altText });
      if (node.type.name === 'imagePlaceholder') {
        return state.tr.replaceWith(target, target + node.nodeSize, this.schema.nodes.imageBlock.create({ blockId: node.attrs.blockId, attachmentID: id, altText: alt }));
      }
      return null;
    }
    if (insertion === 'inline' && state.selection.$from.parent.inlineContent) {
      return state.tr.replaceSelectionWith(this.schema.nodes.inlineImage.create({ attachmentID: id }), false);
    }
    const tr = state.tr.replaceSelectionWith(this.schema.nodes.imageBlock.create({ attachmentID: id, altText: alt }), false);
    return caretAfterSelectedBlock(tr, this.schema);
  }

  // Removes an image placeholder whose image could not be stored.
  placeholderRemovalTransaction(blockID) {
    const at = this.blockOffset(canonicalUUID(blockID));
    if (at < 0) return null;
    const node = this.getState().doc.nodeAt(at);
    return node.type.name === 'imagePlaceholder' ? this.getState().tr.delete(at, at + node.nodeSize) : null;
  }

  // Moves, duplicates or deletes the top-level block holding the selection.
  blockTransaction(command) {
    const state = this.getState();
    const { doc } = state;
    const index = state.selection.$from.index(0);
    if (index >= doc.childCount) return null;
    const node = doc.child(index);
    let start = 0;
    for (let i = 0; i < index; i += 1) start += doc.child(i).nodeSize;
    const end = start + node.nodeSize;
    const tr = state.tr;
    switch (command) {
      case 'moveBlockUp':
      case 'moveBlockDown': {
        const up = command === 'moveBlockUp';
        if (up ? index === 0 : index + 1 >= doc.childCount) return null;
        const target = up ? start - doc.child(index - 1).nodeSize : start + doc.child(index + 1).nodeSize;
        tr.delete(start, end).insert(target, node);
        // The selection moves with its block.
        const moved = state.selection instanceof NodeSelection
          ? NodeSelection.create(tr.doc, target)
          : Selection.near(tr.doc.resolve(target + Math.min(node.nodeSize - 1, state.selection.from - start)));
        return tr.setSelection(moved);
      }
      case 'duplicateBlock':
        return tr.insert(end, node.type.create({ ...node.attrs, blockId: null }, node.content, node.marks));
      case 'deleteBlock':
        return doc.childCount > 1 ? tr.delete(start, end) : tr.replaceWith(start, end, this.schema.nodes.paragraph.create());
      default:
        return null;
    }
  }

  // The selection in the terms of the editor protocol.
  selection() {
    const state = this.getState();
    const sel = state.selection;
    if (sel instanceof NodeSelection) {
      const $pos = state.doc.resolve(sel.from);
      const top = $pos.depth === 0 ? sel.node : $pos.node(1);
      const blockID = top.attrs.blockId;
      if (!blockID) return null;
      return { blockID, kind: 'node', nodeType: sel.node.type.name };
    }
    const anchor = this.textPosition(sel.anchor);
    const head = this.textPosition(sel.head);
    if (!anchor || !head) return null;
    const marks = new Map();
    const counts = new Map();
    let textNodes = 0;
    state.doc.nodesBetween(sel.from, sel.to, (node) => {
      if (!node.isText) return;
      textNodes += 1;
      for (const m of node.marks) counts.set(m.type.name, (counts.get(m.type.name) ?? 0) + 1);
    });
    const stored = sel.empty ? (state.storedMarks ?? sel.$from.marks()) : [];
    for (const m of stored) marks.set(m.type.name, true);
    const activeMarks = [];
    const mixedMarks = [];
    for (const [name, count] of counts) (count === textNodes ? activeMarks : mixedMarks).push(name);
    for (const name of marks.keys()) if (!activeMarks.includes(name)) activeMarks.push(name);
    const blockTypes = [];
    state.doc.forEach((node, offset) => {
      if (offset + node.nodeSize > sel.from && offset <= sel.to && !blockTypes.includes(node.type.name)) blockTypes.push(node.type.name);
    });
    return { activeMarks: activeMarks.map(markName), anchor, blockTypes, head, kind: 'text', mixedMarks: mixedMarks.map(markName) };
  }

  // A document position as (top-level block id, graphemes of the block's
  // plain text before it).
  textPosition(pos) {
    const { doc } = this.getState();
    const $pos = doc.resolve(pos);
    if ($pos.depth === 0) {
      const node = doc.nodeAt(pos) ?? doc.lastChild;
      return node?.attrs.blockId ? { blockID: node.attrs.blockId, offset: 0 } : null;
    }
    const block = $pos.node(1);
    // The note reads no text positions inside a table.
    if (!block.attrs.blockId || block.type.name === 'table') return null;
    const start = $pos.start(1);
    const prefix = block.cut(0, pos - start).toJSON();
    return { blockID: block.attrs.blockId, offset: graphemeCount(blockPlainText(prefix)) };
  }
}

const markName = (name) => (name === 'strike' ? 'strikethrough' : name);

// The state with every block given an id (see blockIDTransaction).
export function withBlockIDs(state) {
  const tr = blockIDTransaction(state);
  if (!tr) return null;
  tr.setMeta('addToHistory', false);
  return state.apply(tr);
}

// Local edits made on `base` (the document the page last reported in a flush)
// and now in `local`, replayed onto `incoming` (the re-seed): changed blocks
// replace theirs, new blocks go after their nearest kept predecessor, deleted
// blocks leave. Returns the merged side, or null when there was nothing to replay.
export function rebaseSide(base, local, incoming) {
  const key = (b) => (b && typeof b === 'object' ? b.id : undefined);
  const baseByID = new Map(base.blocks.map((b) => [key(b), canonicalStringify(b)]));
  const localIDs = new Set(local.blocks.map(key));
  const merged = incoming.blocks.slice();
  let changed = false;
  for (const [id] of baseByID) {
    if (id !== undefined && !localIDs.has(id)) {
      const at = merged.findIndex((b) => key(b) === id);
      if (at >= 0) { merged.splice(at, 1); changed = true; }
    }
  }
  local.blocks.forEach((block, index) => {
    const id = key(block);
    const before = baseByID.get(id);
    if (before !== undefined && before === canonicalStringify(block)) return;
    changed = true;
    const at = merged.findIndex((b) => key(b) === id);
    if (at >= 0) {
      merged[at] = block;
      return;
    }
    let insertAt = 0;
    for (let i = index - 1; i >= 0; i -= 1) {
      const found = merged.findIndex((b) => key(b) === key(local.blocks[i]));
      if (found >= 0) { insertAt = found + 1; break; }
    }
    merged.splice(insertAt, 0, block);
  });
  return changed ? { blocks: merged } : null;
}
