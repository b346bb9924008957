import { loadPart } from './parts.js';

const emptyTree = Object.freeze({ type: 'root', children: Object.freeze([]) });
let loaded = null;
let loading = null;

// Starts loading the languages, once.
function loadLanguages() {
  loading ??= loadPart('highlight').then((part) => { loaded = part.lowlight; }, () => {});
  return loading;
}

// A lowlight for the editor's code blocks that highlights nothing until the
// languages have loaded; its first use starts that load, and `onLoaded` then
// lets the editor highlight again.
export function lazyLowlight(onLoaded) {
  let requested = false;
  const use = (name, fallback) => (...args) => {
    if (loaded) return loaded[name](...args);
    if (!requested) {
      requested = true;
      loadLanguages().then(() => { if (loaded) onLoaded(); });
    }
    return fallback;
  };
  return {
    highlight: use('highlight', emptyTree),
    highlightAuto: use('highlightAuto', emptyTree),
    listLanguages: use('listLanguages', []),
    registered: use('registered', false),
  };
}

// highlight.js's tree as DOM: spans with its class names and text nodes, never markup.
function toDOM(node) {
  if (node.type === 'text') return document.createTextNode(node.value);
  const element = document.createElement('span');
  const classes = node.properties?.className;
  if (Array.isArray(classes)) element.className = classes.filter((c) => /^[\w-]+$/.test(c)).join(' ');
  element.append(...(node.children ?? []).map(toDOM));
  return element;
}

function highlightNow(root) {
  for (const code of root.querySelectorAll('pre > code')) {
    const language = [...code.classList].find((c) => c.startsWith('language-'))?.slice('language-'.length);
    if (!language || !loaded.registered(language)) continue;
    const tree = loaded.highlight(language, code.textContent ?? '');
    code.replaceChildren(...tree.children.map(toDOM));
  }
}

// Colours the code of every `pre > code` whose language highlight.js knows,
// loading the languages first when some code is there; the promise settles once
// the code is coloured.
export function highlightCode(root) {
  if (loaded) {
    highlightNow(root);
    return Promise.resolve();
  }
  if (!root.querySelector('pre > code')) return Promise.resolve();
  return loadLanguages().then(() => { if (loaded) highlightNow(root); });
}
