import { common, createLowlight } from 'lowlight';

const lowlight = createLowlight(common);

// highlight.js's tree as DOM: spans with its class names and text nodes, never markup.
function toDOM(node) {
  if (node.type === 'text') return document.createTextNode(node.value);
  const element = document.createElement('span');
  const classes = node.properties?.className;
  if (Array.isArray(classes)) element.className = classes.filter((c) => /^[\w-]+$/.test(c)).join(' ');
  element.append(...(node.children ?? []).map(toDOM));
  return element;
}

// Colours the code of every `pre > code` whose language highlight.js knows.
export function highlightCode(root) {
  for (const code of root.querySelectorAll('pre > code')) {
    const language = [...code.classList].find((c) => c.startsWith('language-'))?.slice('language-'.length);
    if (!language || !lowlight.registered(language)) continue;
    const tree = lowlight.highlight(language, code.textContent ?? '');
    code.replaceChildren(...tree.children.map(toDOM));
  }
}
