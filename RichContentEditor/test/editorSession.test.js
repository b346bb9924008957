import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EditorPageSession, fenceKey, fenceKeyCount } from '../src/model/editorSession.js';
import { Selection } from '@tiptap/pm/state';
import { newState, ids, para } from './support.js';

function harness() {
  const posted = [];
  const state = newState();
  const view = {
    loadSide: (side) => state.load(side), currentSide: () => state.side(), scrollTop: () => 12,
    runCommand: () => false, imageIngested() {}, imageIngestFailed() {},
    keptState: () => state.kept(), putBackState: (kept) => state.putBack(kept),
    insertAtCaret: (side) => { const tr = state.sideInsertionTransaction(side); if (tr) state.setState(state.getState().apply(tr)); },
  };
  const session = new EditorPageSession({ post: (m) => posted.push(m), view });
  const host = (type, revision, payload = {}, extra = {}) =>
    session.receiveNative({ documentRevision: revision, editorSessionID: session.sessionID, payload, protocolVersion: 4, type, ...extra });
  const typeAtStart = (text) => { const s = state.getState(); state.setState(s.apply(s.tr.insertText(text, 1))); };
  // At the caret, which then follows the text, as typing does.
  const typeAtCaret = (text) => { const s = state.getState(); state.setState(s.apply(s.tr.insertText(text))); };
  return { posted, state, session, host, typeAtStart, typeAtCaret };
}

test('the page carries the revision it last received and its own session', () => {
  const { posted, session, host } = harness();
  session.ready(120);
  assert.deepEqual(posted[0].payload, { loadMilliseconds: 120 });
  assert.equal(posted[0].documentRevision, 0);
  assert.equal(posted[0].requestID, undefined);
  // The host holds back a loadDocument asked for at revision 2 and sends it as 6
  // after a ready at 5: the page takes over 6.
  host('loadDocument', 6, { document: { blocks: [para(ids.a, 'x')] } });
  session.documentChanged();
  assert.equal(posted.at(-1).documentRevision, 6);
  assert.equal(posted.at(-1).editorSessionID, session.sessionID);
});

test('messages of another session, version or direction change nothing', () => {
  const { posted, state, session, host } = harness();
  host('loadDocument', 1, { document: { blocks: [para(ids.a, 'kept')] } });
  const before = JSON.stringify(state.side());
  session.receiveNative({ documentRevision: 9, editorSessionID: ids.b, payload: { document: { blocks: [] } }, protocolVersion: 4, type: 'loadDocument' });
  session.receiveNative({ documentRevision: 9, editorSessionID: session.sessionID, payload: { document: { blocks: [] } }, protocolVersion: 3, type: 'loadDocument' });
  host('documentChanged', 9, { document: { blocks: [] } });
  session.receiveNative('not json');
  assert.equal(JSON.stringify(state.side()), before);
  assert.equal(posted.length, 0);
  assert.equal(session.revision, 1);
});

test('a flush is answered once, echoing its request id', () => {
  const { posted, host } = harness();
  host('loadDocument', 3, { document: { blocks: [para(ids.a, 'x')] } });
  host('flushDocument', 3, {}, { requestID: ids.c.toLowerCase() });
  assert.equal(posted.length, 1);
  assert.equal(posted[0].type, 'documentFlushed');
  assert.equal(posted[0].requestID, ids.c);
  assert.equal(posted[0].payload.scrollTop, 12);
  assert.deepEqual(posted[0].payload.document, { blocks: [para(ids.a, 'x')] });
  host('flushDocument', 3, {});
  assert.equal(posted.length, 1, 'a flush without a request id has nothing to echo');
});

test('edits made between a flush reply and the re-seed are replayed and reported', () => {
  const { posted, state, host, typeAtStart } = harness();
  host('loadDocument', 1, { document: { blocks: [para(ids.a, 'a'), para(ids.b, 'b')] } });
  host('flushDocument', 1, {}, { requestID: ids.c });
  typeAtStart('typed ');
  // Meanwhile another writer added block C; the host merged and re-seeds.
  host('loadDocument', 2, { document: { blocks: [para(ids.a, 'a'), para(ids.b, 'b'), para(ids.c, 'c')] } });
  const texts = state.side().blocks.map((b) => b.payload.text.runs.map((r) => r.text).join(''));
  assert.deepEqual(texts, ['typed a', 'b', 'c']);
  assert.equal(posted.at(-1).type, 'documentChanged');
  assert.equal(posted.at(-1).documentRevision, 2);
  assert.deepEqual(posted.at(-1).payload.document, state.side());
});

test('a re-seed without edits since the flush reports nothing', () => {
  const { posted, state, host } = harness();
  host('loadDocument', 1, { document: { blocks: [para(ids.a, 'a')] } });
  host('flushDocument', 1, {}, { requestID: ids.c });
  host('loadDocument', 2, { document: { blocks: [para(ids.b, 'new')] } });
  assert.deepEqual(state.side(), { blocks: [para(ids.b, 'new')] });
  assert.equal(posted.length, 1);
});

test('an insertLink command with an unsafe address does nothing', () => {
  const { posted, session, host } = harness();
  let ran = 0;
  session.view.runCommand = () => { ran += 1; return true; };
  host('editorCommand', 0, { command: 'insertLink', value: 'javascript:alert(1)' });
  host('editorCommand', 0, { command: 'insertLink', value: 'https://example.org' });
  assert.equal(ran, 1);
});

test('a load of another document after a flush takes nothing from the page', () => {
  const { posted, state, host, typeAtStart } = harness();
  host('loadDocument', 1, { document: { blocks: [para(ids.a, 'card one')] } });
  host('flushDocument', 1, {}, { requestID: ids.c });
  typeAtStart('late ');
  host('loadDocument', 2, { document: { blocks: [para(ids.b, 'card two')] } });
  assert.deepEqual(state.side(), { blocks: [para(ids.b, 'card two')] });
  assert.equal(posted.length, 1);
});

test('local deletions and insertions since the flush are replayed onto the re-seed', () => {
  const { state, host } = harness();
  host('loadDocument', 1, { document: { blocks: [para(ids.a, 'a'), para(ids.b, 'b')] } });
  host('flushDocument', 1, {}, { requestID: ids.c });
  // The user deletes B and adds a new block after A.
  const s = state.getState();
  const afterA = s.doc.firstChild.nodeSize;
  state.setState(s.applyTransaction(s.tr.delete(afterA, s.doc.content.size).insert(afterA, state.schema.nodes.paragraph.create(null, state.schema.text('new')))).state);
  const added = state.side().blocks[1].id;
  host('loadDocument', 2, { document: { blocks: [para(ids.c, 'c'), para(ids.a, 'a'), para(ids.b, 'b')] } });
  assert.deepEqual(state.side().blocks.map((b) => b.id), [ids.c, ids.a, added]);
});

test('a document that cannot be read is reported and changes nothing', () => {
  const { posted, state, host } = harness();
  host('loadDocument', 1, { document: { blocks: [para(ids.a, 'kept')] } });
  host('loadDocument', 2, { document: 'not a side' });
  assert.deepEqual(state.side(), { blocks: [para(ids.a, 'kept')] });
  assert.equal(posted.at(-1).type, 'error');
  assert.equal(typeof posted.at(-1).payload.message, 'string');
});

test('a re-seed by initializeSide replays edits made since the flush only onto the same document', () => {
  // The note editor re-seeds the merged note with initializeSide for the front.
  const { posted, state, host, typeAtStart } = harness();
  host('initializeSide', 1, { side: 'front', document: { blocks: [para(ids.a, 'a'), para(ids.b, 'b')] } });
  host('flushDocument', 1, {}, { requestID: ids.c });
  typeAtStart('typed ');
  host('initializeSide', 2, { side: 'front', document: { blocks: [para(ids.a, 'a'), para(ids.b, 'b'), para(ids.c, 'c')] } });
  const texts = state.side().blocks.map((b) => b.payload.text.runs.map((r) => r.text).join(''));
  assert.deepEqual(texts, ['typed a', 'b', 'c']);
  assert.equal(posted.at(-1).type, 'documentChanged');
  assert.equal(posted.at(-1).documentRevision, 2);
  assert.deepEqual(posted.at(-1).payload.document, state.side());

  // A side of another card shares no block: it is shown as it came and nothing is reported.
  const reported = posted.length;
  host('flushDocument', 2, {}, { requestID: ids.b });
  typeAtStart('late ');
  host('initializeSide', 3, { side: 'front', document: { blocks: [para(ids.img, 'other card')] } });
  assert.deepEqual(state.side(), { blocks: [para(ids.img, 'other card')] });
  assert.equal(posted.length, reported + 1, 'only the flush reply');
});

// A session whose fence waits run on a clock the test moves; fence(n, action) is fence n's key.
function fencedHarness() {
  const h = harness();
  const timers = [];
  h.session.timers = { set: (f, ms) => { const t = { f, ms, done: false }; timers.push(t); return t; }, clear: (t) => { if (t) t.done = true; } };
  h.elapse = () => { for (const t of timers.splice(0)) if (!t.done) t.f(); };
  h.texts = () => h.state.side().blocks.map((b) => b.payload.text.runs.map((r) => r.text).join(''));
  const modifiers = { capture: { ctrlKey: true, altKey: true, shiftKey: true }, front: { ctrlKey: true, altKey: true }, back: { altKey: true, shiftKey: true }, next: { altKey: true } };
  h.fenceKey = (n, action = 'capture') => ({ key: `F${13 + ((n - 1) % fenceKeyCount)}`, metaKey: false, ctrlKey: false, shiftKey: false, ...modifiers[action] });
  h.fence = (n, action = 'capture') => {
    const key = fenceKey(h.fenceKey(n, action));
    h.session.fenceKeyReached(key.index, key.action);
  };
  h.flushedTexts = (message) => message.payload.document.blocks.map((b) => b.payload.text.runs.map((r) => r.text).join(''));
  return h;
}

function seedCard(host) {
  host('initializeSide', 1, { side: 'front', document: { blocks: [para(ids.a, 'congest')] } });
  host('initializeSide', 1, { side: 'back', document: { blocks: [para(ids.b, '')] } });
}

test('a fence key taken before its flush arrives: the flush gets the side as it was at the key, and the side asked for is shown at once', () => {
  // The page's input runs ahead of the host's messages: every key, fence included, is handled first.
  const { posted, host, typeAtStart, fence, texts, flushedTexts } = fencedHarness();
  seedCard(host);
  typeAtStart('ion ');
  fence(1, 'back');
  // Typed after the click on Back: lands in the back.
  typeAtStart('Left heart failure');
  assert.deepEqual(texts(), ['Left heart failure']);
  host('flushDocument', 1, { inputFence: 1 }, { requestID: ids.c });
  host('activateSide', 2, { side: 'back' });
  assert.equal(posted.length, 2);
  assert.equal(posted[0].requestID, ids.c);
  assert.deepEqual(flushedTexts(posted[0]), ['ion congest']);
  // The back's keys are reported once the host has the front: never as the front's.
  assert.equal(posted[1].type, 'documentChanged');
  assert.deepEqual(flushedTexts(posted[1]), ['Left heart failure']);
  assert.deepEqual(texts(), ['Left heart failure'], 'the switch the host sent changes nothing more');
  // Back to the front, which kept its text.
  fence(2, 'front');
  assert.deepEqual(texts(), ['ion congest']);
});

test('a flush that comes before its fence key waits for it, and what came after the flush waits behind it', () => {
  const { posted, host, typeAtStart, fence, texts, flushedTexts } = fencedHarness();
  seedCard(host);
  host('flushDocument', 1, { inputFence: 1 }, { requestID: ids.c });
  host('activateSide', 2, { side: 'back' });
  assert.equal(posted.length, 0, 'no answer before the fence');
  typeAtStart('ion ');
  fence(1, 'capture');
  assert.equal(posted.length, 1);
  assert.deepEqual(flushedTexts(posted[0]), ['ion congest']);
  assert.deepEqual(texts(), [''], 'the held switch ran right after the answer');
  assert.equal(posted[0].documentRevision, 1);
});

test('fence keys are only F13 to F24 with their three modifier sets', () => {
  const { fenceKey: key } = fencedHarness();
  assert.deepEqual(fenceKey(key(12)), { index: 11, action: 'capture' });
  assert.deepEqual(fenceKey(key(13, 'front')), { index: 0, action: 'front' });
  assert.deepEqual(fenceKey(key(2, 'back')), { index: 1, action: 'back' });
  assert.deepEqual(fenceKey(key(3, 'next')), { index: 2, action: 'next' });
  for (const plain of [{ key: 'F13' }, { key: 'F12', ctrlKey: true, altKey: true, shiftKey: true },
    { key: 'F13', ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }, { key: 'F13', ctrlKey: true, shiftKey: true },
    { key: 'a', ctrlKey: true, altKey: true, shiftKey: true }]) {
    assert.equal(fenceKey(plain), null, JSON.stringify(plain));
  }
});

test('a lost fence key holds its flush only for a while, and the next fence is still known', () => {
  const { posted, host, fence, elapse } = fencedHarness();
  host('loadDocument', 1, { document: { blocks: [para(ids.a, 'x')] } });
  host('flushDocument', 1, { inputFence: 1 }, { requestID: ids.c });
  host('editorCommand', 1, { command: 'toggleBold' });
  assert.equal(posted.length, 0);
  elapse();
  assert.equal(posted.length, 1, 'answered after the wait');
  host('flushDocument', 1, { inputFence: 2 }, { requestID: ids.b });
  assert.equal(posted.length, 1);
  fence(2);
  assert.equal(posted.length, 2);
  assert.equal(posted[1].requestID, ids.b);
  // A late key of the lost fence does not answer a later flush early.
  host('flushDocument', 1, { inputFence: 3 }, { requestID: ids.a });
  fence(1);
  assert.equal(posted.length, 2);
  fence(3);
  assert.equal(posted.length, 3);
  host('flushDocument', 1, {}, { requestID: ids.c });
  assert.equal(posted.length, 4, 'an unfenced flush is answered at once');
});

test('a save that moves on starts an empty card at its fence: keys before it are the saved card, keys after it the next one', () => {
  // Both orders of the fence key and its flush: the page's input may run ahead of the host's messages or behind them.
  for (const flushFirst of [false, true]) {
    const { posted, host, typeAtCaret, fence, texts, flushedTexts, session } = fencedHarness();
    seedCard(host);
    host('activateSide', 1, { side: 'back' });
    if (flushFirst) host('flushDocument', 1, { inputFence: 1 }, { requestID: ids.c });
    typeAtCaret('Left heart failure');
    fence(1, 'next');
    typeAtCaret('Digo');
    session.documentChangedIfNeeded();
    if (!flushFirst) host('flushDocument', 1, { inputFence: 1 }, { requestID: ids.c });
    assert.equal(posted.length, 2, `flush first: ${flushFirst}`);
    assert.deepEqual(flushedTexts(posted[0]), ['Left heart failure']);
    assert.equal(posted[0].payload.startedNextCard, true);
    // The next card's keys are reported only after the answer, which tells the host they are its.
    assert.equal(posted[1].type, 'documentChanged');
    assert.deepEqual(flushedTexts(posted[1]), ['Digo']);
    assert.deepEqual(texts(), ['Digo'], 'the next card\'s front takes what was typed after the save');
    assert.equal(session.activeSide, 'front');
    // The next card's back starts empty too, and its front keeps its text across a switch.
    fence(2, 'back');
    assert.deepEqual(texts(), []);
    fence(3, 'front');
    assert.deepEqual(texts(), ['Digo']);
    host('restoreCapture', 2);
    assert.deepEqual(texts(), ['Digo'], 'a later fence ends the chance to take the card back');
  }
});

test('a switch the host sent before a save\'s fence the page already passed leaves the next card on its front', () => {
  // Back, then Save at once, while the page was held still: both fences are reached before any message.
  const { posted, host, typeAtCaret, fence, texts, session } = fencedHarness();
  seedCard(host);
  fence(1, 'back');
  typeAtCaret('Left heart failure');
  fence(2, 'next');
  typeAtCaret('Ejection fraction');
  host('flushDocument', 1, { inputFence: 1 }, { requestID: ids.c });
  host('activateSide', 2, { side: 'back' });
  host('flushDocument', 2, { inputFence: 2 }, { requestID: ids.b });
  assert.deepEqual(posted.filter((m) => m.type === 'documentFlushed').map((m) => m.requestID), [ids.c, ids.b]);
  assert.equal(session.activeSide, 'front');
  assert.deepEqual(texts(), ['Ejection fraction']);
  // A switch asked for after the save's answer is still made.
  host('activateSide', 3, { side: 'back' });
  assert.equal(session.activeSide, 'back');
});

test('a refused save takes its card back, caret included, with the keys typed since at that caret', () => {
  const { posted, host, typeAtCaret, fence, texts, flushedTexts, session } = fencedHarness();
  seedCard(host);
  typeAtCaret('de');
  fence(1, 'next');
  typeAtCaret('Na/K ');
  host('flushDocument', 1, { inputFence: 1 }, { requestID: ids.c });
  assert.deepEqual(flushedTexts(posted[0]), ['decongest']);
  host('restoreCapture', 2);
  assert.deepEqual(texts(), ['deNa/K congest']);
  assert.equal(posted.at(-1).type, 'documentChanged');
  assert.equal(posted.at(-1).documentRevision, 2);
  assert.deepEqual(flushedTexts(posted.at(-1)), ['deNa/K congest']);
  typeAtCaret('x');
  assert.deepEqual(texts(), ['deNa/K xcongest'], 'typing goes on where it was');
  // The back the card had is back too.
  fence(2, 'back');
  assert.deepEqual(texts(), ['']);
  assert.equal(session.sides.get('front').blocks[0].id, ids.a);
  // Taken back once only; the side shown is reported all the same, under the restore's revision,
  // as the host takes that report for the card given back.
  host('flushDocument', 2, { inputFence: 2 }, { requestID: ids.b });
  const reports = posted.length;
  host('restoreCapture', 3);
  assert.deepEqual(texts(), ['']);
  assert.equal(posted.length, reports + 1);
  assert.equal(posted.at(-1).type, 'documentChanged');
  assert.equal(posted.at(-1).documentRevision, 3);
});

test('a save\'s fence key that comes after its flush gave up starts no card', () => {
  const { posted, host, typeAtCaret, fence, texts, elapse } = fencedHarness();
  seedCard(host);
  host('flushDocument', 1, { inputFence: 1 }, { requestID: ids.c });
  elapse();
  assert.equal(posted[0].payload.startedNextCard, undefined);
  // The host seeded the next card meanwhile and the learner typed into it.
  host('initializeSide', 2, { side: 'front', document: { blocks: [para(ids.b, '')] } });
  typeAtCaret('Preload');
  fence(1, 'next');
  assert.deepEqual(texts(), ['Preload']);
});

// The next proposal's sides, as the host seeds a card the page started at a fence.
const proposalSides = () => ({ front: { blocks: [para(ids.img, 'Cardiac output')] }, back: { blocks: [para(ids.b, 'SV x HR')] } });

test('a proposal seeded into the card a fence started takes the keys typed since at the end of its front, once and in order', () => {
  // Both orders of the fence key and its flush, and nothing typed since the fence.
  for (const { flushFirst, typed } of [{ flushFirst: false, typed: 'Digo' }, { flushFirst: true, typed: 'Digo' }, { flushFirst: false, typed: '' }]) {
    const label = `flush first: ${flushFirst}, typed: "${typed}"`;
    const { posted, host, state, typeAtCaret, fence, texts, flushedTexts, session } = fencedHarness();
    // The real page puts the caret at the end of a side it shows.
    session.view.sideShown = () => { const s = state.getState(); state.setState(s.apply(s.tr.setSelection(Selection.atEnd(s.doc)))); };
    seedCard(host);
    if (flushFirst) host('flushDocument', 1, { inputFence: 1 }, { requestID: ids.c });
    typeAtCaret('Left heart');
    fence(1, 'next');
    if (typed) typeAtCaret(typed);
    session.documentChangedIfNeeded();
    if (!flushFirst) host('flushDocument', 1, { inputFence: 1 }, { requestID: ids.c });
    assert.deepEqual(flushedTexts(posted[0]), ['Left heartcongest'], label);
    const before = posted.length;
    host('seedStartedCard', 2, proposalSides());
    assert.deepEqual(texts(), [`Cardiac output${typed}`], label);
    if (typed) {
      assert.equal(posted.length, before + 1, label);
      assert.equal(posted.at(-1).type, 'documentChanged');
      assert.equal(posted.at(-1).documentRevision, 2, 'newer than the seed, so the host takes it');
      assert.deepEqual(flushedTexts(posted.at(-1)), ['Cardiac outputDigo']);
    } else {
      assert.equal(posted.length, before, `${label}: the seed as it came is not reported back`);
    }
    typeAtCaret('xin');
    assert.deepEqual(texts(), [`Cardiac output${typed}xin`], `${label}: typing goes on after it`);
    fence(2, 'back');
    assert.deepEqual(texts(), ['SV x HR'], 'the proposal\'s back is the back');
    // The fence's card is gone with the seed: nothing to take back any more.
    host('restoreCapture', 3);
    assert.deepEqual(texts(), ['SV x HR']);
  }
});

test('a proposal seeded into a page that started no card only shows its sides', () => {
  // The save's fence key came after its flush gave up: the keys typed meanwhile are the saved card's
  // own and went with its capture, and nothing is put into the proposal.
  const { host, typeAtCaret, fence, texts, elapse, session } = fencedHarness();
  seedCard(host);
  host('flushDocument', 1, { inputFence: 1 }, { requestID: ids.c });
  elapse();
  typeAtCaret('Left ');
  fence(1, 'next');
  host('seedStartedCard', 2, proposalSides());
  assert.deepEqual(texts(), ['Cardiac output']);
  assert.equal(session.activeSide, 'front');
});
