// The editor page: a tiptap editor over the card side schema, speaking the
// editor protocol with the host through the "editorBridge" channel object.
import { Editor, Extension } from '@tiptap/core';
import { NodeSelection, Selection } from '@tiptap/pm/state';
import CodeBlockLowlight from '@tiptap/extension-code-block-lowlight';
import { schemaExtensions } from '../model/schema.js';
import { SideDocumentState } from '../model/documentState.js';
import { EditorPageSession, fenceKey } from '../model/editorSession.js';
import { canonicalStringify } from '../model/sideDocument.js';
import { base64DecodedSize, canonicalUUID, imageTooLargeText, isSafeLink, pastedImageByteLimit, randomUUID } from '../model/safety.js';
import { openBridge } from '../shared/bridge.js';
import { renderFormula } from '../shared/formula.js';
import { lazyLowlight } from '../shared/highlight.js';
import { FormulaSourceField } from './formulaSource.js';
import { slashMenuChoice, slashMenuOf, slashMenuPlugin } from '../model/slashMenu.js';

// Opened first: the channel's handshake with the host goes on while the editor is built.
const bridgeOpening = openBridge('editorBridge');

const editor = new Editor({
  element: document.querySelector('#editor'),
  // The page's policy allows no style elements; the rules live in page.css.
  injectCSS: false,
  extensions: [
    ...schemaExtensions({ codeBlock: CodeBlockLowlight.configure({ lowlight: lazyLowlight(rehighlight) }), renderFormula }),
    // A study note's "/" insert menu; the card sides have their toolbar instead.
    Extension.create({
      name: 'slashMenu',
      addProseMirrorPlugins: () => [slashMenuPlugin({
        isEnabled: () => document.documentElement.dataset.surface === 'studyNote',
        onChoose: (item) => runSlashItem(item),
      })],
    }),
  ],
});
// Where a start's time goes, for the start benchmarks: the script has run up to a built editor.
performance.mark?.('tavrel-editor-built');

// The highlighting plugin colours code only when its blocks change; once the
// languages have loaded, its state is made afresh (taking it out and putting it
// back) so code already on the page is coloured too. Selection, history and the
// document stay as they are.
function rehighlight() {
  const { state } = editor;
  const others = state.plugins.filter((plugin) => !plugin.key.startsWith('lowlight$'));
  if (others.length === state.plugins.length) return;
  editor.view.updateState(state.reconfigure({ plugins: others }).reconfigure({ plugins: state.plugins }));
}
const doc = new SideDocumentState(editor.schema, {
  getState: () => editor.state,
  setState: (state) => editor.view.updateState(state),
});
let session = null;
let selectionActions = [];

const dispatch = (tr) => {
  if (!tr) return false;
  editor.view.dispatch(tr);
  return true;
};

function selectedImageBlockID() {
  const { selection } = editor.state;
  return selection instanceof NodeSelection && selection.node.type.name === 'imageBlock' ? selection.node.attrs.blockId : null;
}

function requestImage() {
  const replacingBlockID = selectedImageBlockID();
  session?.send('requestImagePicker', replacingBlockID ? { insertion: 'replace', replacingBlockID } : { insertion: 'block' });
}

const formulaSource = new FormulaSourceField(editor);

// The selected text becomes an inline formula holding it as LaTeX; without a
// selection an empty formula goes in at the caret, and the caret into its field.
function insertFormula() {
  const { from, to, empty } = editor.state.selection;
  const latex = empty ? '' : editor.state.doc.textBetween(from, to, ' ');
  const tr = editor.state.tr.replaceSelectionWith(editor.schema.nodes.inlineFormula.create({ latex }), false);
  dispatch(tr);
  if (empty) {
    // The selection now follows the formula.
    const at = editor.state.selection.from - 1;
    if (at >= 0) formulaSource.open(at);
  }
  return true;
}

// The page's own part of a "/" menu entry: the formula's field or the image picker.
function runSlashItem(item) {
  if (item?.id === 'formula') insertFormula();
  else if (item?.id === 'image') requestImage();
}

// The "/" menu, drawn under the "/" while it is open; entries are taken by the keys (the editor's
// keymap) or by a click.
const slashMenu = document.createElement('div');
slashMenu.className = 'slash-menu';
slashMenu.setAttribute('role', 'listbox');
slashMenu.setAttribute('aria-label', 'Insert');
slashMenu.hidden = true;
document.body.append(slashMenu);
slashMenu.addEventListener('mousedown', (event) => event.preventDefault());
let shownSlashMenu = '';

function updateSlashMenu() {
  const menu = slashMenuOf(editor.state);
  if (!menu) {
    slashMenu.hidden = true;
    shownSlashMenu = '';
    return;
  }
  const shown = `${menu.from}:${menu.index}:${menu.items.map((i) => i.id).join(',')}`;
  if (shown === shownSlashMenu) return;
  shownSlashMenu = shown;
  slashMenu.replaceChildren(...menu.items.map((item, index) => {
    const option = document.createElement('div');
    option.className = 'slash-menu-item';
    option.setAttribute('role', 'option');
    option.dataset.item = item.id;
    option.setAttribute('aria-selected', String(index === menu.index));
    option.textContent = item.label;
    option.addEventListener('click', () => {
      const choice = slashMenuChoice(editor.state, index);
      dispatch(choice.tr);
      editor.view.focus();
      runSlashItem(choice.item);
    });
    return option;
  }));
  try {
    const at = editor.view.coordsAtPos(menu.from);
    slashMenu.style.top = `${at.bottom + window.scrollY + 4}px`;
    slashMenu.style.left = `${Math.max(0, at.left + window.scrollX)}px`;
  } catch {
    // A page that lays nothing out keeps the menu where it was.
  }
  slashMenu.hidden = false;
}
editor.on('transaction', updateSlashMenu);

function revealBlock(value) {
  const at = doc.blockOffset(canonicalUUID(value));
  if (at < 0) return false;
  editor.view.nodeDOM(at)?.scrollIntoView?.({ block: 'center' });
  return false;
}

// The caret at the end of the whole side, and the keys to the editor.
function focusAtEnd() {
  dispatch(editor.state.tr.setSelection(Selection.atEnd(editor.state.doc)));
  editor.view.focus();
}

// The caret at the end of the first block (a new note's title), or with "end" at the end of the
// side (a card side chosen to be written in), and the keys to the editor.
function focusEditor(value) {
  if (value === 'end') {
    focusAtEnd();
    return false;
  }
  const first = editor.state.doc.firstChild;
  const end = first ? first.nodeSize - 1 : 0;
  dispatch(editor.state.tr.setSelection(Selection.near(editor.state.doc.resolve(end), -1)));
  editor.view.focus();
  return false;
}

const commands = {
  toggleBold: () => editor.commands.toggleBold(),
  toggleItalic: () => editor.commands.toggleItalic(),
  toggleUnderline: () => editor.commands.toggleUnderline(),
  toggleStrikethrough: () => editor.commands.toggleStrike(),
  setParagraph: () => editor.commands.setParagraph(),
  setHeading: (v) => Number.isInteger(v) && v >= 1 && v <= 6 && editor.commands.setHeading({ level: v }),
  setAlignment: (v) => ['leading', 'center', 'trailing'].includes(v)
    && editor.chain().updateAttributes('paragraph', { textAlign: v }).updateAttributes('heading', { textAlign: v }).updateAttributes('quote', { textAlign: v }).run(),
  insertImage: () => { requestImage(); return false; },
  insertFormula,
  insertLink: (v) => dispatch(doc.linkTransaction(v)),
  openBlockMenu: () => false,
  moveBlockUp: () => dispatch(doc.blockTransaction('moveBlockUp')),
  moveBlockDown: () => dispatch(doc.blockTransaction('moveBlockDown')),
  duplicateBlock: () => dispatch(doc.blockTransaction('duplicateBlock')),
  deleteBlock: () => dispatch(doc.blockTransaction('deleteBlock')),
  undo: () => editor.commands.undo(),
  redo: () => editor.commands.redo(),
  setTheme: (v) => { document.documentElement.dataset.theme = v === 'dark' ? 'dark' : 'light'; return false; },
  restoreViewport: (v) => { if (typeof v === 'number' && Number.isFinite(v)) window.scrollTo(0, v); return false; },
  setSurface: (v) => { document.documentElement.dataset.surface = v === 'studyNote' ? 'studyNote' : 'card'; return false; },
  setSelectionActions: (v) => { selectionActions = readActions(v); updateActionBar(); return false; },
  revealBlock,
  focusEditor,
};

function readActions(value) {
  if (!Array.isArray(value)) return [];
  return value.filter((a) => a && typeof a.id === 'string' && typeof a.label === 'string')
    .map((a) => ({ id: a.id, label: a.label, title: typeof a.title === 'string' ? a.title : null }));
}

// The offered actions, shown over a non-empty text selection; built from text
// nodes only.
const actionBar = document.createElement('div');
actionBar.className = 'selection-actions';
actionBar.hidden = true;
document.body.append(actionBar);
actionBar.addEventListener('mousedown', (event) => event.preventDefault());

function updateActionBar() {
  const { selection } = editor.state;
  if (selectionActions.length === 0 || selection.empty || selection instanceof NodeSelection) {
    actionBar.hidden = true;
    return;
  }
  actionBar.replaceChildren(...selectionActions.map((action) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = action.label;
    if (action.title) button.title = action.title;
    button.addEventListener('click', () => session?.send('selectionAction', { id: action.id }));
    return button;
  }));
  const start = editor.view.coordsAtPos(selection.from);
  actionBar.style.top = `${Math.max(0, start.top + window.scrollY - 40)}px`;
  actionBar.style.left = `${Math.max(0, start.left + window.scrollX)}px`;
  actionBar.hidden = false;
}

const view = {
  loadSide: (side) => doc.load(side),
  currentSide: () => doc.side(),
  sideShown: focusAtEnd,
  keptState: () => doc.kept(),
  putBackState: (kept) => doc.putBack(kept),
  insertAtCaret: (side) => dispatch(doc.sideInsertionTransaction(side)),
  scrollTop: () => window.scrollY,
  runCommand: ({ command, value }) => (Object.hasOwn(commands, command) ? Boolean(commands[command](value)) : false),
  imageIngested: (payload) => dispatch(doc.imageIngestedTransaction(payload, 'block')),
  imageIngestFailed: (payload) => dispatch(doc.placeholderRemovalTransaction(payload.placeholderBlockID)),
};

// Pasted image files go to the host as Base64 with a placeholder in their
// place; an image over the host's limit is not read at all.
editor.view.dom.addEventListener('paste', (event) => {
  const file = [...(event.clipboardData?.files ?? [])].find((f) => f.type.startsWith('image/'));
  if (!file || !session) return;
  event.preventDefault();
  event.stopPropagation();
  if (file.size > pastedImageByteLimit) {
    session.reportError(imageTooLargeText(file.size));
    return;
  }
  const placeholderBlockID = randomUUID();
  dispatch(editor.state.tr.replaceSelectionWith(editor.schema.nodes.imagePlaceholder.create({ blockId: placeholderBlockID }), false));
  const reader = new FileReader();
  reader.onload = () => {
    const text = String(reader.result);
    const dataBase64 = text.slice(text.indexOf(',') + 1);
    const size = base64DecodedSize(dataBase64);
    if (size === null || size > pastedImageByteLimit) {
      dispatch(doc.placeholderRemovalTransaction(placeholderBlockID));
      session.reportError(size === null ? 'The pasted image could not be read.' : imageTooLargeText(size));
      return;
    }
    const request = { dataBase64, mimeType: file.type, placeholderBlockID };
    if (file.name) request.fileName = file.name;
    session.send('ingestClipboardImage', request);
  };
  reader.onerror = () => {
    dispatch(doc.placeholderRemovalTransaction(placeholderBlockID));
    session.reportError('The pasted image could not be read.');
  };
  reader.readAsDataURL(file);
}, true);

// A click with the platform modifier opens a link outside the page: a plain
// link navigation, which the host refuses and hands to the system. Only http,
// https and mailto links exist in the document.
editor.view.dom.addEventListener('click', (event) => {
  const anchor = event.target.closest?.('a[href]');
  if (!anchor || !(event.metaKey || event.ctrlKey)) return;
  event.preventDefault();
  const href = anchor.getAttribute('href');
  if (!isSafeLink(href)) return;
  const link = document.createElement('a');
  link.href = href;
  link.click();
});

// An image block is previewed full size by the host on a double click.
editor.view.dom.addEventListener('dblclick', (event) => {
  const figure = event.target.closest?.('figure.image-block');
  if (!figure || !session) return;
  const pos = editor.view.posAtDOM(figure, 0);
  const node = editor.state.doc.nodeAt(pos);
  if (node?.type.name !== 'imageBlock') return;
  const request = { attachmentID: node.attrs.attachmentID };
  if (node.attrs.caption) request.caption = node.attrs.caption;
  session.send('previewImage', request);
});

// Documents and selections are reported at most once per frame, and only when
// they differ from the last report.
let reportScheduled = false;
let documentTouched = false;
let lastSelection = '';
editor.on('transaction', ({ transaction }) => {
  documentTouched ||= transaction.docChanged;
  if (!session || reportScheduled) return;
  reportScheduled = true;
  requestAnimationFrame(() => {
    reportScheduled = false;
    if (documentTouched) session.documentChangedIfNeeded();
    documentTouched = false;
    const selection = doc.selection();
    const text = selection ? canonicalStringify(selection) : '';
    if (selection && text !== lastSelection) {
      lastSelection = text;
      session.selectionChanged(selection);
    }
    updateActionBar();
  });
});

// The host's input fences come as keys behind the user's own: they mark how far the page's input has
// been handled and are never typed, nor seen by the editor or its fields.
for (const type of ['keydown', 'keypress', 'keyup']) {
  window.addEventListener(type, (event) => {
    const fence = fenceKey(event);
    if (!fence) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (type === 'keydown') session?.fenceKeyReached(fence.index, fence.action);
  }, true);
}

window.tavrelEditor = Object.freeze({ receiveNative: (message) => session?.receiveNative(message) });
bridgeOpening.then((post) => {
  session = new EditorPageSession({ post, view });
  // Milliseconds since the page began to load.
  session.ready(performance.now());
});
