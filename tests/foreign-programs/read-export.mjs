// Opens an Anki package that Tavrel exported with another program's reader, anki-reader, and checks
// that it reads as written: the decks by name, each note's fields (through the note type's field
// names too) in its deck, its tags, the question and answer that anki-reader renders from our card template,
// and every media file byte for byte. FOLDER holds tavrel-export.apkg and tavrel-export.json, what
// the C++ test AnkiForeignPrograms.OurExportIsWrittenForAnkiReader wrote there.
//
// Usage: node read-export.mjs FOLDER
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { requireInstalled } from './installed.mjs';

requireInstalled();
const { readAnkiPackage } = await import('anki-reader');

const folder = process.argv[2];
if (!folder) {
  console.error('usage: node read-export.mjs FOLDER');
  process.exit(2);
}
const expected = JSON.parse(readFileSync(join(folder, 'tavrel-export.json'), 'utf8'));
const bytes = readFileSync(join(folder, 'tavrel-export.apkg'));

const failures = [];
function check(what, actual, wanted) {
  if (!isDeepStrictEqual(actual, wanted)) {
    failures.push(`${what}:\n  read    ${JSON.stringify(actual)}\n  written ${JSON.stringify(wanted)}`);
  }
}

const { collection, media } = await readAnkiPackage(new Blob([bytes]));
const decks = Object.values(collection.getDecks());
check('deck names', decks.map((deck) => deck.getName()).sort(), [...expected.decks].sort());

// anki-reader gives a card's note fields but not its tags: those come from its own handle on the
// collection.
const database = collection.getRawCollection();
function noteTags(noteId) {
  const statement = database.prepare('SELECT tags FROM notes WHERE id = ?');
  statement.bind([Number(noteId)]);
  statement.step();
  const [tags] = statement.get();
  statement.free();
  return String(tags).split(' ').filter((tag) => tag !== '');
}

const read = [];
for (const deck of decks) {
  const cards = Object.values(deck.getCards()).sort((a, b) => Number(a.getId()) - Number(b.getId()));
  for (const card of cards) {
    const fields = card.getFields();
    check(`card ${card.getId()} fields by name`, [fields.Front, fields.Back], card.getOrderedFields());
    const sides = card.getQuestions().map((question) => [question.getQuestionString(), question.getAnswerString()]);
    check(`card ${card.getId()} question and answer`, sides, [
      [card.getFront(), `${card.getFront()}\n\n<hr id=answer>\n\n${card.getBack()}`],
    ]);
    read.push({ deck: deck.getName(), fields: card.getOrderedFields(), tags: noteTags(card.getNoteId()) });
  }
}
const byDeckThenWriting = (notes) =>
  [...notes].sort((a, b) => (a.deck === b.deck ? 0 : a.deck < b.deck ? -1 : 1));
check('notes', byDeckThenWriting(read), byDeckThenWriting(expected.notes));

const readMedia = {};
for (const [name, blob] of Object.entries(media)) {
  readMedia[name] = Buffer.from(await blob.arrayBuffer()).toString('base64');
}
check('media', readMedia, expected.media);

if (failures.length > 0) {
  console.error(`anki-reader read our export differently from how it was written:\n${failures.join('\n')}`);
  process.exit(1);
}
console.log(
  `anki-reader read our export as written: ${decks.length} decks, ${read.length} notes, ` +
    `${Object.keys(readMedia).length} media files`,
);
