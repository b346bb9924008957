// The page's half of the editor message protocol (version 4): its session id,
// the revision it carries, answers to flushes, and the rebase of edits made
// between a flush reply and the re-seed that follows it.

import { randomUUID, canonicalUUID, isSafeLink } from './safety.js';
import { canonicalStringify } from './sideDocument.js';
import { rebaseSide } from './documentState.js';

export const protocolVersion = 4;
// How long a flush waits for its input fence before it is answered anyway (a fence key the web view
// never delivered); well inside the host's own time-out.
export const fenceWaitMilliseconds = 1500;
// The fence keys the host sends, one per flush in turn: F13 to F24. Their modifiers say what the
// page does at the fence: Ctrl+Alt+Shift only marks it, Ctrl+Alt then shows the front, Alt+Shift the
// back, Alt alone starts the next card (a save that moves on).
export const fenceKeyCount = 12;
export function fenceKey(event) {
  if (!event || event.metaKey || !event.altKey) return null;
  const match = /^F(\d+)$/.exec(event.key ?? '');
  const number = match ? Number(match[1]) : 0;
  if (number < 13 || number >= 13 + fenceKeyCount) return null;
  const action = event.ctrlKey && event.shiftKey ? 'capture' : event.ctrlKey ? 'front' : event.shiftKey ? 'back' : 'next';
  return { index: number - 13, action };
}
const hostTypes = new Set(['loadDocument', 'initializeSide', 'activateSide', 'flushDocument', 'imageIngested', 'imageIngestFailed', 'editorCommand', 'restoreCapture', 'seedStartedCard']);

// A re-seed is the same document when it keeps one of the flushed blocks; a
// different document (another card) takes nothing from the page.
function sharesBlocks(flushed, incoming) {
  if (!flushed || !incoming || !Array.isArray(incoming.blocks)) return false;
  const flushedIDs = new Set(flushed.blocks.map((b) => b?.id).filter(Boolean));
  return incoming.blocks.some((b) => flushedIDs.has(b?.id));
}

export class EditorPageSession {
  // post(message): hands one message object to the host.
  // view: what the page does with a host request: { loadSide(side), currentSide(), scrollTop(),
  //   runCommand(command) -> bool, imageIngested(payload), imageIngestFailed(payload), sideShown(),
//   keptState(), putBackState(kept), insertAtCaret(side) }.
  constructor({ post, view }) {
    this.post = post;
    this.view = view;
    this.sessionID = randomUUID();
    this.revision = 0;
    this.flushedSide = null; // the side the last flush reply carried, until the next load
    this.sides = new Map(); // "front"/"back" -> side, for card editors
    this.activeSide = null;
    // Input fences: the host sends fence key n (counting from 1) through the web view's own input,
    // after the user's keys, and asks for a flush after fence n; the flush is answered once that key
    // has been handled, so every key pressed before it is in the document. Host messages that came
    // after a waiting flush wait behind it, so a side switched to after the flush takes the keys
    // typed after the fence.
    this.fencesReached = 0;
    // The fence the latest flush named: a side switch the host sent behind it is stale once a later
    // fence was reached, whose own switch or new card stands.
    this.lastFlushFence = 0;
    this.fenceSnapshots = new Map(); // fence -> { document, scrollTop } taken at its key
    this.waitingFlush = null;
    this.heldMessages = [];
    // The card a save's fence left, while the host may still refuse that save: its sides, the side
    // shown with its whole editor state, and the new card's sides as they started.
    this.leftCard = null;
    this.timers = { set: (f, ms) => setTimeout(f, ms), clear: (t) => clearTimeout(t) };
  }

  send(type, payload = {}, requestID) {
    const message = { documentRevision: this.revision, editorSessionID: this.sessionID, payload, protocolVersion, type };
    if (requestID) message.requestID = requestID;
    this.post(message);
  }

  ready(loadMilliseconds) {
    this.send('ready', { loadMilliseconds });
  }

  documentChanged() {
    this.send('documentChanged', { document: this.view.currentSide() });
  }

  selectionChanged(selection) {
    if (selection) this.send('selectionChanged', selection);
  }

  reportError(message) {
    this.send('error', { message: String(message) });
  }

  // One message from the host; anything not meant for this page is ignored.
  receiveNative(message) {
    if (typeof message === 'string') {
      try { message = JSON.parse(message); } catch { return; }
    }
    if (!message || typeof message !== 'object' || message.protocolVersion !== protocolVersion) return;
    if (canonicalUUID(message.editorSessionID) !== this.sessionID || !hostTypes.has(message.type)) return;
    if (!Number.isInteger(message.documentRevision)) return;
    if (this.waitingFlush) {
      this.heldMessages.push(message);
      return;
    }
    this.apply(message);
  }

  apply(message) {
    this.revision = Math.max(this.revision, message.documentRevision);
    const payload = message.payload ?? {};
    try {
      this.handle(message.type, payload, message);
    } catch (error) {
      this.reportError(error instanceof Error ? error.message : 'Editor failure');
    }
  }

  // A fence key reached the page: fence `index` of the cycle, so the first fence after the last
  // reached one with that index when it is at most half a cycle ahead (a fence key lost on the way
  // is passed over); one further ahead is a late key of a fence already passed, and changes nothing.
  // The page's input runs ahead of the host's messages, so the document is taken here, as it is
  // when the fence's keys before it have been handled, and a side asked for is shown at once, so
  // the keys after the fence land there.
  fenceKeyReached(index, action = 'capture') {
    if (!Number.isInteger(index) || index < 0 || index >= fenceKeyCount) return;
    let fence = this.fencesReached + 1;
    while ((fence - 1) % fenceKeyCount !== index) fence += 1;
    if (fence - this.fencesReached > fenceKeyCount / 2) return;
    this.fencesReached = fence;
    const snapshot = { document: this.view.currentSide(), scrollTop: this.view.scrollTop() };
    // Only the save that moved on can be refused, and the host answers it before any later fence.
    this.leftCard = null;
    if (action === 'front' || action === 'back') this.showSide(action);
    if (action === 'next') {
      this.startNextCard();
      snapshot.startedNextCard = true;
    }
    for (const old of this.fenceSnapshots.keys()) if (old <= fence - fenceKeyCount) this.fenceSnapshots.delete(old);
    if (this.waitingFlush && this.waitingFlush.fence <= fence) this.releaseWaitingFlush(snapshot);
    else this.fenceSnapshots.set(fence, snapshot);
  }

  releaseWaitingFlush(snapshot = null) {
    const flush = this.waitingFlush;
    if (!flush) return;
    this.waitingFlush = null;
    this.timers.clear(flush.timer);
    this.answerFlush(flush.requestID, snapshot);
    // What came after the flush, in order; another fenced flush among them waits again.
    while (this.heldMessages.length > 0 && !this.waitingFlush) this.apply(this.heldMessages.shift());
  }

  answerFlush(requestID, snapshot = null) {
    const taken = snapshot ?? { document: this.view.currentSide(), scrollTop: this.view.scrollTop() };
    this.flushedSide = taken.document;
    this.send('documentFlushed', taken, requestID);
  }

  // A card editor's side: the one shown is kept, the other shown, and the caret goes into it.
  showSide(side) {
    if ((side !== 'front' && side !== 'back') || side === this.activeSide) return;
    if (this.activeSide) this.sides.set(this.activeSide, this.view.currentSide());
    this.activeSide = side;
    this.load(this.sides.get(side) ?? { blocks: [] }, false);
    // The side was picked to be written in: the caret goes there.
    this.view.sideShown?.();
  }

  // A save moving on: from its fence the page shows the next card's empty front, so the keys typed
  // after the save land there and nothing typed before it. The host does not seed an empty next
  // card again; the card left is kept until the host says whether it was stored.
  startNextCard() {
    if (this.activeSide) this.sides.set(this.activeSide, this.view.currentSide());
    const left = { sides: this.sides, activeSide: this.activeSide, kept: this.view.keptState?.() ?? null, fresh: null };
    this.sides = new Map();
    this.activeSide = 'front';
    this.view.loadSide({ blocks: [] });
    this.flushedSide = null;
    left.fresh = this.view.currentSide();
    this.lastReported = canonicalStringify(left.fresh);
    this.leftCard = left;
    this.view.sideShown?.();
  }

  // The host refused the save: the card left comes back as it was, caret included, and what was
  // typed since the save goes in at that caret, as if the save had never been pressed. The side
  // shown is reported either way, even unchanged: the host takes that report for the card given back.
  restoreLeftCard() {
    const left = this.leftCard;
    this.leftCard = null;
    if (left) {
      const typed = this.view.currentSide();
      this.sides = left.sides;
      this.activeSide = left.activeSide;
      const shown = this.activeSide ? this.sides.get(this.activeSide) : null;
      if (left.kept) this.view.putBackState(left.kept);
      else this.view.loadSide(shown ?? { blocks: [] });
      if (canonicalStringify(typed) !== canonicalStringify(left.fresh)) this.view.insertAtCaret(typed);
    }
    this.lastReported = null;
    this.documentChangedIfNeeded();
  }

  // The card started at a save's or a skip's fence is a queued proposal: the page shows its sides,
  // the caret at the end of its front, and what was typed since the fence goes in there, in order,
  // as if the proposal had been shown at once. A page that started no card only takes the sides.
  seedStartedCard(front, back) {
    const left = this.leftCard;
    this.leftCard = null;
    const typed = left && this.activeSide === 'front' ? this.view.currentSide() : null;
    this.sides = new Map([['front', front], ['back', back]]);
    this.activeSide = 'front';
    this.flushedSide = null;
    this.view.loadSide(front);
    this.view.sideShown?.();
    if (typed && canonicalStringify(typed) !== canonicalStringify(left.fresh)) {
      this.view.insertAtCaret(typed);
      this.lastReported = null;
      this.documentChangedIfNeeded();
    } else {
      this.lastReported = canonicalStringify(this.view.currentSide());
    }
  }

  handle(type, payload, message) {
    if (type === 'loadDocument' || type === 'initializeSide') this.leftCard = null;
    switch (type) {
      case 'loadDocument':
        this.load(payload.document, true);
        break;
      case 'restoreCapture':
        this.restoreLeftCard();
        break;
      case 'seedStartedCard':
        if (payload.front && payload.back) this.seedStartedCard(payload.front, payload.back);
        break;
      case 'initializeSide':
        if (payload.side === 'front' || payload.side === 'back') {
          this.sides.set(payload.side, payload.document);
          if (this.activeSide === null || this.activeSide === payload.side) {
            this.activeSide = payload.side;
            // The note editor re-seeds this way after a merge, so it rebases like a load.
            this.load(payload.document, true);
          }
        }
        break;
      case 'activateSide':
        if (this.fencesReached <= this.lastFlushFence) this.showSide(payload.side);
        break;
      case 'flushDocument': {
        const requestID = canonicalUUID(message.requestID);
        if (!requestID) return;
        const fence = Number.isInteger(payload.inputFence) && payload.inputFence > 0 ? payload.inputFence : 0;
        this.lastFlushFence = Math.max(this.lastFlushFence, fence);
        if (fence <= this.fencesReached) {
          // The document as it was at the fence; the current one when that fence's key was lost.
          const snapshot = this.fenceSnapshots.get(fence) ?? null;
          this.fenceSnapshots.delete(fence);
          this.answerFlush(requestID, snapshot);
          // What was typed after the fence, now that the host knows where it belongs.
          this.documentChangedIfNeeded();
          break;
        }
        const flush = { requestID, fence, timer: null };
        flush.timer = this.timers.set(() => {
          if (this.waitingFlush !== flush) return;
          // Its key, should it still come, is late: a save's fence must not start a card then.
          this.fencesReached = Math.max(this.fencesReached, flush.fence);
          this.releaseWaitingFlush();
        }, fenceWaitMilliseconds);
        this.waitingFlush = flush;
        break;
      }
      case 'editorCommand':
        if (payload.command === 'insertLink' && !isSafeLink(payload.value)) return;
        if (this.view.runCommand(payload)) this.documentChangedIfNeeded();
        break;
      case 'imageIngested':
        this.view.imageIngested(payload);
        break;
      case 'imageIngestFailed':
        this.view.imageIngestFailed(payload);
        break;
      default:
        break;
    }
  }

  // A re-seed after a flush: what the user typed since the flush reply is
  // replayed onto the new document and reported, so it is not lost.
  load(side, rebase) {
    const base = rebase && sharesBlocks(this.flushedSide, side) ? this.flushedSide : null;
    const local = base ? this.view.currentSide() : null;
    this.flushedSide = null;
    const merged = base && canonicalStringify(local) !== canonicalStringify(base) ? rebaseSide(base, local, side) : null;
    this.view.loadSide(merged ?? side);
    this.lastReported = canonicalStringify(this.view.currentSide());
    if (merged) this.documentChanged();
  }

  documentChangedIfNeeded() {
    // Past a fence whose flush has not come yet, the document is the next side's or card's, and the
    // host would take it for the one it is about to capture: it waits for that answer.
    if (this.fenceSnapshots.has(this.fencesReached)) return;
    const now = canonicalStringify(this.view.currentSide());
    if (now === this.lastReported) return;
    this.lastReported = now;
    this.documentChanged();
  }
}
