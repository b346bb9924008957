// The edited side as editor state: loading a side, reading it back, grapheme
// offsets for selections, links, and the rebase of local edits onto a re-seed.
// Works on ProseMirror state alone, so the page and the tests share it.

import { EditorState, NodeSelection } from '@tiptap/pm/state';
import { blockPlainText, canonicalStringify, graphemeCount, modelToSide, sideToModel } from './sideDocument.js';
import { isSafeLink } from './safety.js';
import { blockIDTransaction, blockIdentityPlugin } from './schema.js';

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

  // Adds a link over the selection; any address but http, https and mailto does nothing.
  linkTransaction(href) {
    const state = this.getState();
    if (!isSafeLink(href) || state.selection.empty) return null;
    const { from, to } = state.selection;
    return state.tr.addMark(from, to, this.schema.marks.link.create({ href }));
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
    if (!block.attrs.blockId) return null;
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
