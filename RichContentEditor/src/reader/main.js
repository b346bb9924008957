// The card reader page: draws one card side read-only into #reader and tells
// the host when it is ready, how tall the side is, and which image was tapped.
import { getSchema } from '@tiptap/core';
import { DOMSerializer } from '@tiptap/pm/model';
import { schemaExtensions } from '../model/schema.js';
import { sideToModel } from '../model/sideDocument.js';
import { connectBridge } from '../shared/bridge.js';
import { renderFormula } from '../shared/formula.js';
import { highlightCode } from '../shared/highlight.js';

const schema = getSchema(schemaExtensions());
const serializer = DOMSerializer.fromSchema(schema);
let post = () => {};
let lastHeight = null;

// Each render reports its height; a resize reports only a new one.
function reportHeight(always) {
  const mount = document.querySelector('#reader');
  if (!mount) return;
  const height = Math.max(1, Math.ceil(mount.getBoundingClientRect().height));
  if (!always && height === lastHeight) return;
  lastHeight = height;
  post({ type: 'height', value: height });
}

function render(side, theme) {
  const mount = document.querySelector('#reader');
  if (!mount) return;
  document.documentElement.dataset.theme = theme === 'dark' ? 'dark' : 'light';
  let doc;
  try {
    doc = schema.nodeFromJSON(sideToModel(side).doc);
  } catch {
    return;
  }
  mount.replaceChildren(serializer.serializeFragment(doc.content, { document }));
  const drawn = [...mount.querySelectorAll('[data-formula]')].map((el) => renderFormula(el, el.textContent, el.tagName === 'DIV'));
  drawn.push(highlightCode(mount));
  reportHeight(true);
  // Formulas and code drawn by parts loaded just now may change the height.
  Promise.all(drawn).then(() => reportHeight(false));
}

window.tavrelReader = { render };
document.addEventListener('click', (event) => {
  const img = event.target.closest?.('img');
  if (!img) return;
  const caption = img.dataset.caption ?? '';
  post({ type: 'imageTap', src: img.getAttribute('src') ?? '', caption });
});
new ResizeObserver(() => reportHeight(false)).observe(document.querySelector('#reader'));
connectBridge('readerBridge', (send) => {
  post = send;
  post({ type: 'ready' });
});
