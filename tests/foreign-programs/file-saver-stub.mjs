// genanki-js imports saveAs from file-saver, a browser download helper whose CommonJS build gives
// Node no named export. Under Node the package's finished archive is handed to whoever waits for it.
export function saveAs(blob, filename) {
  const receive = globalThis.genankiSavedPackage;
  if (typeof receive !== 'function') throw new Error(`nothing waits for the package ${filename}`);
  receive(blob, filename);
}
