// The field in which an inline formula's LaTeX is written: it floats below the
// formula, outside the editable document (so the editor never takes the caret
// back while it is typed in), and every change in it is an edit of the formula,
// drawn as it is typed. Return, Escape or Tab ends it and puts the caret after
// the formula; a click elsewhere ends it where the click went. A formula left
// empty is taken out again, so no invisible formula stays in the document.
import { TextSelection } from '@tiptap/pm/state';

export class FormulaSourceField {
  constructor(editor) {
    this.editor = editor;
    this.pos = null;
    this.field = document.createElement('input');
    this.field.type = 'text';
    this.field.className = 'formula-source';
    this.field.spellcheck = false;
    this.field.placeholder = 'LaTeX';
    this.field.setAttribute('aria-label', 'Formula');
    this.field.hidden = true;
    document.body.append(this.field);
    this.field.addEventListener('input', () => this.setLatex(this.field.value));
    this.field.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' && event.key !== 'Escape' && event.key !== 'Tab') return;
      event.preventDefault();
      this.close(true);
    });
    this.field.addEventListener('blur', () => this.close(false));
    // The formula moves with the edits around it.
    editor.on('transaction', ({ transaction }) => {
      if (this.pos === null) return;
      this.pos = transaction.mapping.map(this.pos, 1);
      if (this.formula() === null) this.close(false);
    });
  }

  get isOpen() { return this.pos !== null; }

  formula() {
    const node = this.pos === null ? null : this.editor.state.doc.nodeAt(this.pos);
    return node?.type.name === 'inlineFormula' ? node : null;
  }

  // Opens the field on the inline formula that starts at `pos`; false when there is none.
  open(pos) {
    const node = this.editor.state.doc.nodeAt(pos);
    if (node?.type.name !== 'inlineFormula') return false;
    this.pos = pos;
    this.field.value = node.attrs.latex;
    this.place();
    this.field.hidden = false;
    this.field.focus();
    return true;
  }

  place() {
    try {
      const at = this.editor.view.coordsAtPos(this.pos);
      this.field.style.top = `${at.bottom + window.scrollY + 4}px`;
      this.field.style.left = `${Math.max(0, at.left + window.scrollX)}px`;
    } catch {
      // A page that lays nothing out keeps the field where it was.
    }
  }

  setLatex(latex) {
    const node = this.formula();
    if (!node || node.attrs.latex === latex) return;
    this.editor.view.dispatch(this.editor.state.tr.setNodeMarkup(this.pos, undefined, { ...node.attrs, latex }));
  }

  close(returnsToText) {
    if (this.pos === null) return;
    const { pos } = this;
    this.pos = null;
    this.field.hidden = true;
    const node = this.editor.state.doc.nodeAt(pos);
    const isFormula = node?.type.name === 'inlineFormula';
    let tr = this.editor.state.tr;
    if (isFormula && node.attrs.latex === '') tr = tr.delete(pos, pos + node.nodeSize);
    if (returnsToText) {
      const after = isFormula && node.attrs.latex !== '' ? pos + node.nodeSize : pos;
      tr = tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(after, tr.doc.content.size))));
    }
    if (tr.docChanged || returnsToText) this.editor.view.dispatch(tr);
    if (returnsToText) this.editor.view.focus();
  }
}
