import katex from 'katex';

// Draws LaTeX with KaTeX's own DOM building; commands that could reach outside
// the formula (\href, \url, \includegraphics, HTML extensions) stay disabled.
export function renderFormula(element, latex, displayMode) {
  katex.render(String(latex ?? ''), element, { trust: false, throwOnError: false, strict: 'ignore', displayMode, maxExpand: 1000 });
}
