// highlight.js's common languages through lowlight: loaded on the first code block.
import { common, createLowlight } from 'lowlight';

(globalThis.tavrelParts ??= {}).highlight = Object.freeze({ lowlight: createLowlight(common) });
