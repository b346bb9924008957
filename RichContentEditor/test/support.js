import { getSchema } from '@tiptap/core';
import { schemaExtensions } from '../src/model/schema.js';
import { SideDocumentState } from '../src/model/documentState.js';

export const schema = getSchema(schemaExtensions());
export const newState = () => new SideDocumentState(schema);
export const ids = {
  a: '6F1B1C52-3D4E-4A55-9E2B-1A2B3C4D5E01', b: '6F1B1C52-3D4E-4A55-9E2B-1A2B3C4D5E02', c: '6F1B1C52-3D4E-4A55-9E2B-1A2B3C4D5E03',
  img: 'A0A0A0A0-1111-4222-8333-444455556666',
};
const style = { alignment: 'leading', indentationLevel: 0 };
export const para = (id, text, marks = []) => ({ id, payload: { style, text: { runs: [{ marks, text, type: 'span' }] } }, type: 'paragraph' });
