// Checks every address and identifier that reaches the page from a document,
// a paste or a command, so only what the schema allows is ever rendered.

const uuidPattern = /^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$/;

// The upper-case text of a strict 36-character UUID, or null.
export function canonicalUUID(text) {
  return typeof text === 'string' && uuidPattern.test(text) ? text.toUpperCase() : null;
}

// Links open outside the page, so only schemes a browser hands to another
// application harmlessly survive: http, https and mailto.
export function isSafeLink(href) {
  if (typeof href !== 'string' || href.length === 0 || href.length > 4096) return false;
  // Browsers strip control characters and blanks before reading a scheme.
  if (/[\u0000-\u0020\u007f]/.test(href)) return false;
  let url;
  try {
    url = new URL(href);
  } catch {
    return false;
  }
  if (url.protocol === 'mailto:') return url.pathname.length > 0;
  return (url.protocol === 'http:' || url.protocol === 'https:') && url.hostname.length > 0;
}

// Media addresses are rebuilt from the attachment id, never taken as given.
export function mediaURL(attachmentID) {
  const id = canonicalUUID(attachmentID);
  return id ? `tavrel-media://attachment/${id}` : null;
}

// The attachment id of a "tavrel-media" address whose last path piece is a
// UUID; null for any other address (relative paths, "../", other schemes).
export function attachmentIDFromMediaURL(src) {
  if (typeof src !== 'string' || !src.startsWith('tavrel-media:')) return null;
  const pieces = src.slice('tavrel-media:'.length).split(/[?#]/)[0].split('/').filter((p) => p.length > 0);
  if (pieces.length === 0 || pieces.includes('..') || pieces.includes('.')) return null;
  let last = pieces[pieces.length - 1];
  try {
    last = decodeURIComponent(last);
  } catch {
    return null;
  }
  return canonicalUUID(last);
}

export function randomUUID() {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID().toUpperCase();
  const bytes = new Uint8Array(16);
  c.getRandomValues(bytes);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`.toUpperCase();
}

// Pasted images travel to the host as Base64; the host stores at most this many bytes.
export const pastedImageByteLimit = 20_000_000;

// The decoded size of standard Base64 text, from its length alone, or null when
// the text cannot be standard Base64 (wrong length or characters).
export function base64DecodedSize(text) {
  if (typeof text !== 'string' || text.length % 4 !== 0) return null;
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  return (text.length / 4) * 3 - padding;
}

export function imageTooLargeText(byteCount) {
  return `That image is ${(byteCount / 1_000_000).toFixed(1)} MB. Images up to ${(pastedImageByteLimit / 1_000_000).toFixed(1)} MB can be added to a card.`;
}
