// The editor page: a tiptap editor over the card side schema, speaking the
// editor protocol with the host.
import { Editor } from '@tiptap/core';
import CodeBlockLowlight from '@tiptap/extension-code-block-lowlight';
import { common, createLowlight } from 'lowlight';
import { schemaExtensions } from '../model/schema.js';
import { SideDocumentState } from '../model/documentState.js';
import { canonicalStringify } from '../model/sideDocument.js';
import { renderFormula } from '../shared/formula.js';
import { EditorPageSession } from '../model/editorSession.js';
import { base64DecodedSize, imageTooLargeText, isSafeLink, pastedImageByteLimit, randomUUID } from '../model/safety.js';
import { connectBridge } from '../shared/bridge.js';

const started = performance.now();
const editor = new Editor({
  element: document.querySelector('#editor'),
  // The page's policy allows no style elements; the rules live in page.css.
  injectCSS: false,
  extensions: schemaExtensions({ codeBlock: CodeBlockLowlight.configure({ lowlight: createLowlight(common) }), renderFormula }),
});
const doc = new SideDocumentState(editor.schema, {
  getState: () => editor.state,
  setState: (state) => editor.view.updateState(state),
});

const commands = {
  toggleBold: () => editor.commands.toggleBold(),
  toggleItalic: () => editor.commands.toggleItalic(),
  toggleUnderline: () => editor.commands.toggleUnderline(),
  toggleStrikethrough: () => editor.commands.toggleStrike(),
  setParagraph: () => editor.commands.setParagraph(),
  setHeading: (v) => Number.isInteger(v) && editor.commands.setHeading({ level: v }),
  setAlignment: (v) => ['leading', 'center', 'trailing'].includes(v) && editor.commands.updateAttributes(editor.state.selection.$from.parent.type.name, { textAlign: v }),
  insertLink: (v) => { const tr = doc.linkTransaction(v); if (tr) editor.view.dispatch(tr); return Boolean(tr); },
  undo: () => editor.commands.undo(),
  redo: () => editor.commands.redo(),
  setTheme: (v) => { document.documentElement.dataset.theme = v === 'dark' ? 'dark' : 'light'; return false; },
  restoreViewport: (v) => { if (typeof v === 'number') window.scrollTo(0, v); return false; },
  setSurface: (v) => { document.documentElement.dataset.surface = v === 'studyNote' ? 'studyNote' : 'card'; return false; },
  insertImage: () => { session.send('requestImagePicker', { insertion: 'block' }); return false; },
};

let session;
const view = {
  loadSide: (side) => doc.load(side),
  currentSide: () => doc.side(),
  scrollTop: () => window.scrollY,
  runCommand: ({ command, value }) => (commands[command] ? Boolean(commands[command](value)) : false),
  imageIngested: (payload) => replacePlaceholder(payload.replacingBlockID, payload.attachmentID, payload.altText ?? null),
  imageIngestFailed: (payload) => replacePlaceholder(payload.placeholderBlockID, null, null),
};

function replacePlaceholder(blockID, attachmentID, altText) {
  let done = false;
  editor.state.doc.forEach((node, offset) => {
    if (done || node.attrs.blockId !== blockID) return;
    done = true;
    const tr = editor.state.tr;
    if (attachmentID) tr.replaceWith(offset, offset + node.nodeSize, editor.schema.nodes.imageBlock.create({ blockId: randomUUID(), attachmentID, altText }));
    else tr.delete(offset, offset + node.nodeSize);
    editor.view.dispatch(tr);
  });
  if (!done && attachmentID) editor.commands.insertContent({ type: 'imageBlock', attrs: { attachmentID, altText } });
}

// Pasted image files go to the host as Base64, never larger than it accepts.
editor.view.dom.addEventListener('paste', (event) => {
  const file = [...(event.clipboardData?.files ?? [])].find((f) => f.type.startsWith('image/'));
  if (!file) return;
  event.preventDefault();
  if (file.size > pastedImageByteLimit) {
    session.reportError(imageTooLargeText(file.size));
    return;
  }
  const placeholderBlockID = randomUUID();
  editor.commands.insertContent({ type: 'imagePlaceholder', attrs: { blockId: placeholderBlockID } });
  const reader = new FileReader();
  reader.onload = () => {
    const dataBase64 = String(reader.result).split(',')[1] ?? '';
    const size = base64DecodedSize(dataBase64);
    if (size === null || size > pastedImageByteLimit) {
      replacePlaceholder(placeholderBlockID, null, null);
      session.reportError(imageTooLargeText(size ?? file.size));
      return;
    }
    session.send('ingestClipboardImage', { dataBase64, fileName: file.name || undefined, mimeType: file.type, placeholderBlockID });
  };
  reader.readAsDataURL(file);
});

// A click with the platform modifier opens a link outside the page: a plain
// link navigation, which the host refuses and hands to the system. Only
// http, https and mailto links exist in the document.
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

// Documents and selections are reported at most once per frame, and only when
// they differ from the last report.
let reportScheduled = false;
let lastSelection = '';
editor.on('transaction', () => {
  if (!session || reportScheduled) return;
  reportScheduled = true;
  requestAnimationFrame(() => {
    reportScheduled = false;
    session.documentChangedIfNeeded();
    const selection = doc.selection();
    const text = selection ? canonicalStringify(selection) : '';
    if (selection && text !== lastSelection) {
      lastSelection = text;
      session.selectionChanged(selection);
    }
  });
});

window.tavrelEditor = { receiveNative: (message) => session?.receiveNative(message) };
connectBridge('editorBridge', (post) => {
  session = new EditorPageSession({ post, view });
  session.ready(performance.now() - started);
});
