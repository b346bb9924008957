// The page's heavy parts (KaTeX, the highlighting languages) are separate files
// of the bundle, loaded by script element the first time a formula or code block
// needs them, so the page itself parses and starts quickly. A loaded part adds
// its exports to `globalThis.tavrelParts`; a part that fails to load stays
// missing and its content keeps its plain text.
const partLoads = new Map();

function loadElement(element) {
  return new Promise((resolve, reject) => {
    element.addEventListener('load', resolve, { once: true });
    element.addEventListener('error', () => reject(new Error(`${element.src || element.href} did not load`)), { once: true });
    document.head.append(element);
  });
}

// `name` is one of the bundle's own part files; with `withStyle` its style
// sheet is loaded beside it, so nothing is drawn unstyled.
export function loadPart(name, { withStyle = false } = {}) {
  if (!partLoads.has(name)) {
    const script = document.createElement('script');
    script.src = `${name}.js`;
    const loads = [loadElement(script)];
    if (withStyle) {
      const link = document.createElement('link');
      link.rel = 'stylesheet';
      link.href = `${name}.css`;
      loads.push(loadElement(link));
    }
    partLoads.set(name, Promise.all(loads).then(() => {
      const part = globalThis.tavrelParts?.[name];
      if (!part) throw new Error(`${name}.js registered nothing`);
      return part;
    }));
  }
  return partLoads.get(name);
}
