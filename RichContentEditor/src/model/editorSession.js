// The page's half of the editor message protocol (version 4): its session id,
// the revision it carries, answers to flushes, and the rebase of edits made
// between a flush reply and the re-seed that follows it.

import { randomUUID, canonicalUUID, isSafeLink } from './safety.js';
import { canonicalStringify } from './sideDocument.js';
import { rebaseSide } from './documentState.js';

export const protocolVersion = 4;
const hostTypes = new Set(['loadDocument', 'initializeSide', 'activateSide', 'flushDocument', 'imageIngested', 'imageIngestFailed', 'editorCommand']);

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
  //   runCommand(command) -> bool, imageIngested(payload), imageIngestFailed(payload), sideShown() }.
  constructor({ post, view }) {
    this.post = post;
    this.view = view;
    this.sessionID = randomUUID();
    this.revision = 0;
    this.flushedSide = null; // the side the last flush reply carried, until the next load
    this.sides = new Map(); // "front"/"back" -> side, for card editors
    this.activeSide = null;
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
    this.revision = Math.max(this.revision, message.documentRevision);
    const payload = message.payload ?? {};
    try {
      this.handle(message.type, payload, message);
    } catch (error) {
      this.reportError(error instanceof Error ? error.message : 'Editor failure');
    }
  }

  handle(type, payload, message) {
    switch (type) {
      case 'loadDocument':
        this.load(payload.document, true);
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
        if ((payload.side === 'front' || payload.side === 'back') && payload.side !== this.activeSide) {
          if (this.activeSide) this.sides.set(this.activeSide, this.view.currentSide());
          this.activeSide = payload.side;
          this.load(this.sides.get(payload.side) ?? { blocks: [] }, false);
          // The side was picked to be written in: the caret goes there.
          this.view.sideShown?.();
        }
        break;
      case 'flushDocument': {
        const requestID = canonicalUUID(message.requestID);
        if (!requestID) return;
        const side = this.view.currentSide();
        this.flushedSide = side;
        this.send('documentFlushed', { document: side, scrollTop: this.view.scrollTop() }, requestID);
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
    const now = canonicalStringify(this.view.currentSide());
    if (now === this.lastReported) return;
    this.lastReported = now;
    this.documentChanged();
  }
}
