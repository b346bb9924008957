// KaTeX with its style sheet (and through it, its fonts): loaded on the first formula.
import 'katex/dist/katex.min.css';
import katex from 'katex';

(globalThis.tavrelParts ??= {}).formula = Object.freeze({ katex });
