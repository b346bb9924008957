// The built pages, run in a DOM with a fake QWebChannel in place of the host's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { JSDOM, VirtualConsole } from 'jsdom';
import { ids, para } from './support.js';

const dist = new URL('../dist/', import.meta.url);
const everyKind = JSON.parse(readFileSync(new URL('./fixtures/every-block-kind.json', import.meta.url), 'utf8'));
const built = existsSync(new URL('index.html', dist));

async function openPage(page, objectName) {
  const errors = [];
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (e) => errors.push(e));
  const html = readFileSync(new URL(page, dist), 'utf8').replace(/<script[^>]*><\/script>/, '');
  const dom = new JSDOM(html, { runScripts: 'outside-only', pretendToBeVisual: true, virtualConsole, url: 'https://bundle.invalid/' + page });
  const { window } = dom;
  const posted = [];
  window.ResizeObserver ??= class { observe() {} disconnect() {} };
  // jsdom lays nothing out; ProseMirror asks for rectangles when it scrolls to the selection.
  const noRect = { x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0 };
  window.Range.prototype.getClientRects = () => [];
  window.Range.prototype.getBoundingClientRect = () => noRect;
  window.Element.prototype.getClientRects ??= () => [];
  window.qt = { webChannelTransport: {} };
  window.QWebChannel = function QWebChannel(_transport, ready) {
    ready({ objects: { [objectName]: { post: (m) => posted.push(JSON.parse(JSON.stringify(m))) } } });
  };
  // The pages load their parts by script and style elements, as a browser would here.
  const partsRequested = [];
  new window.MutationObserver((records) => {
    for (const element of records.flatMap((r) => [...r.addedNodes])) {
      const file = element.getAttribute?.('src') ?? element.getAttribute?.('href');
      if (!file) continue;
      partsRequested.push(file);
      const url = new URL(file, dist);
      window.setTimeout(() => {
        if (!existsSync(url)) return element.dispatchEvent(new window.Event('error'));
        if (element.tagName === 'SCRIPT') window.eval(readFileSync(url, 'utf8'));
        element.dispatchEvent(new window.Event('load'));
      }, 0);
    }
  }).observe(window.document.head, { childList: true });
  window.eval(readFileSync(new URL(page === 'index.html' ? 'editor.js' : 'reader.js', dist), 'utf8'));
  await new Promise((r) => window.setTimeout(r, 50));
  return { window, posted, errors, partsRequested };
}

const settled = (window) => new Promise((r) => window.setTimeout(r, 50));

const frame = (window) => new Promise((r) => window.requestAnimationFrame(() => window.setTimeout(r, 0)));

test('the editor page: ready, load, flush byte for byte, edit, canary', { skip: !built && 'run scripts/build-rich-editor first' }, async () => {
  const { window, posted, errors, partsRequested } = await openPage('index.html', 'editorBridge');
  assert.deepEqual(errors, []);
  assert.equal(posted[0].type, 'ready');
  assert.deepEqual(partsRequested, [], 'KaTeX and the code languages wait for a formula or code block');
  assert.equal(typeof posted[0].payload.loadMilliseconds, 'number');
  const session = posted[0].editorSessionID;
  const send = (type, revision, payload = {}, extra = {}) =>
    window.tavrelEditor.receiveNative({ documentRevision: revision, editorSessionID: session, payload, protocolVersion: 4, type, ...extra });

  send('loadDocument', 6, { document: everyKind });
  send('flushDocument', 6, {}, { requestID: ids.c });
  const reply = posted.at(-1);
  assert.equal(reply.type, 'documentFlushed');
  assert.equal(reply.requestID, ids.c);
  assert.equal(reply.documentRevision, 6);
  assert.equal(JSON.stringify(reply.payload.document), JSON.stringify(everyKind));

  // Once their parts have loaded, formulas are drawn and code coloured, and the document is unchanged.
  await settled(window);
  assert.deepEqual(partsRequested.sort(), ['formula.css', 'formula.js', 'highlight.js']);
  assert.ok(window.document.querySelector('#editor .formula-block .katex'), 'formula blocks are drawn by KaTeX');
  assert.ok(window.document.querySelector('#editor .inline-formula .katex'), 'inline formulas are drawn by KaTeX');
  assert.ok(window.document.querySelector('#editor pre .hljs-keyword'), 'code already on the page is coloured');
  send('flushDocument', 6, {}, { requestID: ids.b });
  assert.equal(JSON.stringify(posted.at(-1).payload.document), JSON.stringify(everyKind));
  assert.ok(!posted.some((m) => m.type === 'documentChanged'), 'drawing the parts is no edit');

  // Canary: nothing in a loaded or edited document may run script or leave the page.
  window.canary = 0;
  const hostile = { blocks: [
    para(ids.a, 'x', [{ type: 'link', value: 'javascript:window.canary=1' }]),
    { id: ids.b, payload: { alignment: 'center', attachmentID: '../../etc/passwd' }, type: 'image' },
    para(ids.c, '<img src=x onerror="window.canary=1"><script>window.canary=1</script>'),
  ] };
  send('loadDocument', 7, { document: hostile });
  send('editorCommand', 7, { command: 'insertLink', value: 'javascript:window.canary=1' });
  await frame(window);
  const editorRoot = window.document.querySelector('#editor');
  assert.equal(editorRoot.querySelectorAll('script, iframe').length, 0);
  assert.equal([...editorRoot.querySelectorAll('a')].length, 0);
  assert.equal([...editorRoot.querySelectorAll('img')].length, 0);
  assert.equal(window.canary, 0);
  send('flushDocument', 7, {}, { requestID: ids.a });
  const out = posted.at(-1).payload.document;
  assert.deepEqual(out.blocks[0].payload.text.runs[0].marks, []);
  assert.deepEqual(out.blocks[1], hostile.blocks[1], 'an unreadable image stays an untouched atom');

  // A command edits the document, which is reported once with the current revision.
  const before = posted.length;
  window.document.querySelector('#editor .ProseMirror').focus();
  send('editorCommand', 7, { command: 'setHeading', value: 2 });
  await frame(window);
  const changed = posted.slice(before).filter((m) => m.type === 'documentChanged');
  assert.equal(changed.length, 1, JSON.stringify(posted.slice(before).map((m) => [m.type, m.payload.message])));
  assert.equal(changed[0].documentRevision, 7);
  assert.equal(changed[0].payload.document.blocks[0].type, 'heading');
  send('editorCommand', 7, { command: 'setAlignment', value: 'center' });
  await frame(window);
  assert.equal(posted.at(-1).payload.document.blocks[0].payload.content.style.alignment, 'center');
  window.close();
});

test('the reader page renders a side and reports ready and height', { skip: !built && 'run scripts/build-rich-editor first' }, async () => {
  const { window, posted, errors, partsRequested } = await openPage('reader.html', 'readerBridge');
  assert.deepEqual(errors, []);
  assert.deepEqual(posted[0], { type: 'ready' });
  assert.deepEqual(partsRequested, []);
  window.tavrelReader.render(everyKind, 'dark');
  await settled(window);
  const reader = window.document.querySelector('#reader');
  assert.equal(window.document.documentElement.dataset.theme, 'dark');
  assert.ok(reader.textContent.includes('Quoted'));
  assert.ok(reader.querySelector('.katex'), 'formulas are drawn by KaTeX');
  assert.ok(reader.querySelector('pre code .hljs-keyword'), 'code is highlighted');
  assert.equal(reader.querySelectorAll('img').length, 3);
  for (const img of reader.querySelectorAll('img')) assert.match(img.getAttribute('src'), /^tavrel-media:\/\/attachment\/[0-9A-F-]{36}$/);
  assert.equal(posted.at(-1).type, 'height');
  reader.querySelector('figure img').dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  assert.deepEqual(posted.at(-1), { type: 'imageTap', src: `tavrel-media://attachment/${ids.img}`, caption: 'Cap' });
  window.close();
});

test('the pages load only their own files and run no inline or generated script', { skip: !built && 'run scripts/build-rich-editor first' }, () => {
  for (const page of ['index.html', 'reader.html']) {
    const html = readFileSync(new URL(page, dist), 'utf8');
    assert.ok(html.includes(`<meta http-equiv="Content-Security-Policy" content="default-src 'self'; img-src tavrel-media:">`), page);
    const scripts = [...html.matchAll(/<script([^>]*)>([\s\S]*?)<\/script>/g)];
    assert.ok(scripts.length > 0 && scripts.every(([, attrs, body]) => /src="[\w.]+"/.test(attrs) && body.trim() === ''), page);
    assert.ok(!/\sstyle=|<style/.test(html), page);
  }
  for (const script of ['editor.js', 'reader.js', 'formula.js', 'highlight.js']) {
    const code = readFileSync(new URL(script, dist), 'utf8');
    assert.ok(!/\beval\(|new Function\(|setTimeout\(["'`]/.test(code), script);
  }
});

// A stack trace formatted while a page loads makes V8 parse the whole bundle again.
test('the page scripts format no stack trace while they load', { skip: !built && 'run scripts/build-rich-editor first' }, () => {
  for (const script of ['editor.js', 'reader.js']) {
    const code = readFileSync(new URL(script, dist), 'utf8');
    assert.ok(!/\bstack:?\s*\w*\s*\}?\s*=\s*new Error\(/.test(code), script);
  }
});

test('the formula command without a selection puts an empty formula at the caret and the caret in its field', { skip: !built && 'run scripts/build-rich-editor first' }, async () => {
  const { window, posted, errors } = await openPage('index.html', 'editorBridge');
  const session = posted[0].editorSessionID;
  const send = (type, payload = {}, extra = {}) =>
    window.tavrelEditor.receiveNative({ documentRevision: 3, editorSessionID: session, payload, protocolVersion: 4, type, ...extra });
  const runs = async () => {
    send('flushDocument', {}, { requestID: ids.c });
    return posted.at(-1).payload.document.blocks[0].payload.text.runs;
  };
  send('loadDocument', { document: { blocks: [para(ids.a, 'is the area')] } });
  window.document.querySelector('#editor .ProseMirror').focus();
  const before = posted.length;
  send('editorCommand', { command: 'insertFormula' });
  const field = window.document.querySelector('input.formula-source');
  assert.ok(field && !field.hidden, 'a formula field is shown');
  assert.equal(window.document.activeElement, field, 'the caret is in the formula');
  await frame(window);
  assert.deepEqual((await runs())[0], { latex: '', type: 'inlineFormula' });
  assert.ok(posted.slice(before).some((m) => m.type === 'documentChanged'), 'the new formula is reported');

  // What is typed is the formula's LaTeX; Return goes back to the text after it.
  field.value = 'A = \\pi r^2';
  field.dispatchEvent(new window.Event('input'));
  field.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  assert.ok(field.hidden);
  assert.equal(window.document.activeElement, window.document.querySelector('#editor .ProseMirror'));
  await settled(window);
  assert.deepEqual((await runs()).map((r) => r.latex ?? r.text), ['A = \\pi r^2', 'is the area']);
  assert.ok(window.document.querySelector('#editor .inline-formula .katex'), 'the formula is drawn once written');

  // A formula left empty goes again.
  send('editorCommand', { command: 'insertFormula' });
  assert.equal(window.document.activeElement, field);
  field.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.deepEqual((await runs()).map((r) => r.latex ?? r.text), ['A = \\pi r^2', 'is the area']);
  assert.deepEqual(errors, []);
  window.close();
});

test('showing the other side puts the caret at the end of it', { skip: !built && 'run scripts/build-rich-editor first' }, async () => {
  const { window, posted, errors } = await openPage('index.html', 'editorBridge');
  const session = posted[0].editorSessionID;
  const send = (type, payload = {}) =>
    window.tavrelEditor.receiveNative({ documentRevision: 2, editorSessionID: session, payload, protocolVersion: 4, type });
  send('initializeSide', { side: 'front', document: { blocks: [para(ids.a, 'Where are proteins made?')] } });
  send('initializeSide', { side: 'back', document: { blocks: [para(ids.b, 'At the ribosomes')] } });
  send('activateSide', { side: 'front' });
  assert.notEqual(window.document.activeElement, window.document.querySelector('#editor .ProseMirror'), 'the first side shown takes no caret');
  send('activateSide', { side: 'back' });
  const editable = window.document.querySelector('#editor .ProseMirror');
  assert.equal(window.document.activeElement, editable);
  assert.ok(editable.textContent.includes('At the ribosomes'));
  await frame(window);
  const selection = posted.filter((m) => m.type === 'selectionChanged').at(-1);
  assert.deepEqual(selection?.payload.anchor, { blockID: ids.b, offset: 'At the ribosomes'.length });
  assert.deepEqual(errors, []);
  window.close();
});

test('the focus command puts the caret at the end of the first block and the keys in the editor', { skip: !built && 'run scripts/build-rich-editor first' }, async () => {
  const { window, posted, errors } = await openPage('index.html', 'editorBridge');
  const session = posted[0].editorSessionID;
  const send = (type, payload = {}) =>
    window.tavrelEditor.receiveNative({ documentRevision: 2, editorSessionID: session, payload, protocolVersion: 4, type });
  send('initializeSide', { side: 'front', document: { blocks: [para(ids.a, 'Lecture notes'), para(ids.b, 'Key ideas')] } });
  const editable = window.document.querySelector('#editor .ProseMirror');
  assert.notEqual(window.document.activeElement, editable, 'a seeded note takes no caret by itself');
  const before = posted.length;
  send('editorCommand', { command: 'focusEditor' });
  assert.equal(window.document.activeElement, editable);
  await frame(window);
  const selection = posted.filter((m) => m.type === 'selectionChanged').at(-1);
  assert.deepEqual(selection?.payload.anchor, { blockID: ids.a, offset: 'Lecture notes'.length });
  assert.ok(!posted.slice(before).some((m) => m.type === 'documentChanged'), 'focusing edits nothing');
  assert.deepEqual(errors, []);
  window.close();
});
