import { loadPart } from './parts.js';

let katex = null;

function draw(element, latex, displayMode) {
  katex.render(latex, element, { trust: false, throwOnError: false, strict: 'ignore', displayMode, maxExpand: 1000 });
}

// Draws LaTeX with KaTeX's own DOM building; commands that could reach outside
// the formula (\href, \url, \includegraphics, HTML extensions) stay disabled.
// Until KaTeX has loaded the element shows the source; the returned promise
// settles once the formula is drawn (or KaTeX could not load).
export function renderFormula(element, latex, displayMode) {
  const text = String(latex ?? '');
  if (katex) {
    draw(element, text, displayMode);
    return Promise.resolve();
  }
  element.textContent = text;
  return loadPart('formula', { withStyle: true }).then((part) => {
    katex ??= part.katex;
    draw(element, text, displayMode);
  }, () => {});
}
