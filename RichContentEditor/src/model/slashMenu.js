// The insert menu a "/" opens in a study note: a heading, a formula, an image or a table. It opens
// when "/" is typed at the start of a top-level paragraph or heading or after a space there (a slash
// inside a word stays a slash); the letters typed after it filter the entries; a space, a query
// nothing matches, Escape, or the caret leaving the typed text closes it and leaves the text as
// typed. Return or Tab takes the highlighted entry, replacing the "/" and its query.
// Works on editor state alone, so the page and the tests share it.

import { Plugin, PluginKey, TextSelection } from '@tiptap/pm/state';
import { emptyTable } from './schema.js';

export const slashMenuItems = Object.freeze([
  { id: 'heading', label: 'Heading', words: ['heading', 'title', 'section'] },
  { id: 'formula', label: 'Formula', words: ['formula', 'math', 'equation', 'latex'] },
  { id: 'image', label: 'Image', words: ['image', 'picture', 'photo'] },
  { id: 'table', label: 'Table', words: ['table', 'grid'] },
]);
export const slashHeadingLevel = 2;

export const slashMenuKey = new PluginKey('slashMenu');

export function matchingSlashItems(query) {
  const q = query.toLowerCase();
  return slashMenuItems.filter((item) => item.words.some((word) => word.startsWith(q)));
}

const closed = null;

// The "/" just typed, when it opens the menu: one character inserted at an empty caret, in a
// top-level paragraph or heading, with nothing or a space before it.
function openedAt(tr, state) {
  if (!tr.docChanged || tr.steps.length !== 1 || !state.selection.empty) return null;
  const step = tr.steps[0].toJSON();
  if (step.stepType !== 'replace' || step.from !== step.to) return null;
  const { $head } = state.selection;
  const at = $head.pos - 1;
  if ($head.depth !== 1 || !['paragraph', 'heading'].includes($head.parent.type.name)) return null;
  if (at < $head.start() || step.from !== at || state.doc.textBetween(at, $head.pos) !== '/') return null;
  const before = state.doc.resolve(at).nodeBefore;
  if (before && !(before.isText && /\s$/u.test(before.text))) return null;
  return at;
}

// The menu after a change: the "/" mapped along, its query read again; closed when the caret is no
// longer in the typed text, the query holds a space, or nothing matches it.
function follow(menu, tr, state) {
  const from = tr.mapping.map(menu.from, 1);
  const { selection } = state;
  if (!selection.empty) return closed;
  const { $head } = selection;
  if ($head.pos <= from || $head.start() > from) return closed;
  if (state.doc.textBetween(from, from + 1) !== '/') return closed;
  const query = state.doc.textBetween(from + 1, $head.pos, '\n', '\n');
  if (/\s/u.test(query)) return closed;
  const items = matchingSlashItems(query);
  if (items.length === 0) return closed;
  const same = query === menu.query;
  return { from, query, items, index: same ? Math.min(menu.index, items.length - 1) : 0 };
}

// `isEnabled()`: whether this page offers the menu (a study note's does); `onChoose(item)`: the
// page's own part of an entry taken from the keyboard.
export function slashMenuPlugin({ isEnabled = () => true, onChoose = () => {} } = {}) {
  return new Plugin({
    key: slashMenuKey,
    state: {
      init: () => closed,
      apply(tr, menu, _old, state) {
        const meta = tr.getMeta(slashMenuKey);
        if (meta?.close) return closed;
        if (menu && Number.isInteger(meta?.index)) return { ...menu, index: meta.index };
        if (menu) return tr.docChanged || tr.selectionSet ? follow(menu, tr, state) : menu;
        const at = isEnabled() ? openedAt(tr, state) : null;
        return at === null ? closed : { from: at, query: '', items: [...slashMenuItems], index: 0 };
      },
    },
    props: {
      handleKeyDown(view, event) {
        const menu = slashMenuKey.getState(view.state);
        if (!menu || event.altKey || event.ctrlKey || event.metaKey) return false;
        const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
        if (step) {
          view.dispatch(slashMenuMove(view.state, step));
        } else if (event.key === 'Enter' || event.key === 'Tab') {
          const choice = slashMenuChoice(view.state);
          view.dispatch(choice.tr);
          onChoose(choice.item);
        } else if (event.key === 'Escape') {
          view.dispatch(slashMenuDismiss(view.state));
        } else {
          return false;
        }
        event.preventDefault?.();
        return true;
      },
    },
  });
}

export const slashMenuOf = (state) => slashMenuKey.getState(state) ?? null;

// The highlight moved by one entry, round the ends.
export function slashMenuMove(state, step) {
  const menu = slashMenuOf(state);
  const count = menu ? menu.items.length : 1;
  const index = menu ? (menu.index + step + count) % count : 0;
  return state.tr.setMeta(slashMenuKey, { index });
}

export function slashMenuDismiss(state) {
  return state.tr.setMeta(slashMenuKey, { close: true });
}

// Takes the entry at `index` (the highlighted one by default): the "/" and its query go, a heading
// or a table is made here; for a formula or an image the page runs its own command after this
// transaction. Null item when the menu is closed.
export function slashMenuChoice(state, index) {
  const menu = slashMenuOf(state);
  if (!menu) return { item: null, tr: state.tr };
  const item = menu.items[index ?? menu.index] ?? menu.items[0];
  let tr = state.tr.setMeta(slashMenuKey, { close: true }).delete(menu.from, state.selection.head);
  const $at = tr.doc.resolve(menu.from);
  if (item.id === 'heading') {
    tr = tr.setBlockType($at.before(), $at.after(), state.schema.nodes.heading, { ...$at.parent.attrs, level: slashHeadingLevel });
  } else if (item.id === 'table') {
    const table = emptyTable(state.schema);
    // An empty line becomes the table; a line with text keeps it, and the table follows.
    const start = $at.parent.content.size === 0 ? $at.before() : $at.after();
    tr = tr.replaceWith(start, $at.after(), table);
    tr = tr.setSelection(TextSelection.create(tr.doc, start + 3));
  }
  return { item, tr: tr.scrollIntoView() };
}
