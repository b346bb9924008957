// Writes Anki packages with two other programs' package writers, for the C++ tests to import
// (tests/TavrelShared/Interchange/Anki/AnkiForeignProgramsTest.cpp holds what each must read as):
//   anki-apkg-export.apkg  anki-apkg-export: basic notes with tags and an image
//   genanki.apkg           genanki-js: a two-template note type, a cloze note type, an image, a sound
// and each once more in the newer layout, "<name>-anki21.apkg": the same collection as
// "collection.anki21" after some reviews (revlog rows, cards in review), a placeholder
// "collection.anki2" of one note that must not be imported, and the version marker 08 02.
//
// Usage: node write-packages.mjs OUTPUT_FOLDER
import { createRequire, register } from 'node:module';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { requireInstalled } from './installed.mjs';

const require = createRequire(import.meta.url);
const output = process.argv[2];
if (!output) {
  console.error('usage: node write-packages.mjs OUTPUT_FOLDER');
  process.exit(2);
}
requireInstalled();
mkdirSync(output, { recursive: true });

// Each package's own helpers, resolved from the package that depends on them.
const genankiRequire = createRequire(require.resolve('genanki-js'));
const initSqlJs = genankiRequire('sql.js');
const JSZip = genankiRequire('jszip');
register('./genanki-loader.mjs', import.meta.url);
const genanki = await import('genanki-js');

// A one-pixel PNG of the given colour.
function onePixelPNG([red, green, blue]) {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = table[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(1, 0);
  header.writeUInt32BE(1, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.from([0, red, green, blue]))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const cellImage = onePixelPNG([200, 30, 30]);
const flagImage = onePixelPNG([30, 30, 200]);
// Not a real recording: the import never reads audio files, it only names them.
const greetingSound = Buffer.from('ID3 not really a recording');

async function writeApkgExportPackage() {
  const makeExporter = require('anki-apkg-export').default;
  const apkg = makeExporter('Foreign::Apkg Export');
  apkg.addMedia('cell.png', cellImage);
  apkg.addCard('Cell <b>membrane</b>', 'Lipid <i>bilayer</i>', { tags: ['bio', 'cell wall'] });
  apkg.addCard('<img src="cell.png">', 'A plant cell', { tags: ['bio'] });
  apkg.addCard('x &amp; y<br>second line', 'untagged');
  return new Uint8Array(await apkg.save());
}

async function writeGenankiPackage(SQL) {
  const reversed = new genanki.Model({
    name: 'Basic (and reversed card)',
    id: '1700000000001',
    flds: [{ name: 'Front' }, { name: 'Back' }],
    req: [
      [0, 'any', [0]],
      [1, 'any', [1]],
    ],
    tmpls: [
      { name: 'Card 1', qfmt: '{{Front}}', afmt: '{{FrontSide}}<hr id=answer>{{Back}}' },
      { name: 'Card 2', qfmt: '{{Back}}', afmt: '{{FrontSide}}<hr id=answer>{{Front}}' },
    ],
  });
  const cloze = new genanki.ClozeModel({
    name: 'Cloze',
    id: '1700000000002',
    flds: [{ name: 'Text' }, { name: 'Extra' }],
    tmpl: { qfmt: '{{cloze:Text}}', afmt: '{{cloze:Text}}<br>{{Extra}}' },
  });
  const languages = new genanki.Deck(1700000000101, 'Genanki::Languages');
  languages.addNote(reversed.note(['chat', 'cat'], ['french', 'animals']));
  languages.addNote(reversed.note(['<img src="flag.png"> drapeau', 'flag'], ['french']));
  languages.addNote(reversed.note(['bonjour [sound:bonjour.mp3]', 'hello'], []));
  const clozes = new genanki.Deck(1700000000102, 'Genanki::Cloze');
  clozes.addNote(cloze.note(['{{c1::Paris}} is the capital of {{c2::France}}', 'Geography'], ['geo']));
  clozes.addNote(cloze.note(['{{c1::H2O::formula}} is water', ''], []));

  const pkg = new genanki.Package();
  pkg.setSqlJs(new SQL.Database());
  pkg.addDeck(languages);
  pkg.addDeck(clozes);
  pkg.addMedia(flagImage, 'flag.png');
  pkg.addMedia(greetingSound, 'bonjour.mp3');
  // The package's own writer zips it and hands it to the file-saver stub.
  const saved = new Promise((resolve) => {
    globalThis.genankiSavedPackage = (blob) => resolve(blob);
  });
  pkg.writeToFile('genanki.apkg');
  return new Uint8Array(await (await saved).arrayBuffer());
}

// The collection after a few reviews: every card in review with two revlog rows.
function withReviewHistory(SQL, collectionBytes) {
  const db = new SQL.Database(collectionBytes);
  const cardIDs = db.exec('SELECT id FROM cards ORDER BY id')[0].values.map(([id]) => id);
  db.run('UPDATE cards SET type = 2, queue = 2, due = 40, ivl = 12, factor = 2350, reps = 2, lapses = 1, left = 0');
  const insert = db.prepare(
    'INSERT INTO revlog (id, cid, usn, ease, ivl, lastIvl, factor, time, type) VALUES (?, ?, -1, ?, ?, ?, ?, ?, ?)',
  );
  cardIDs.forEach((cardID, n) => {
    const reviewed = 1700000000000 + n * 100000;
    insert.run([reviewed, cardID, 1, -600, 0, 2500, 8000, 0]);
    insert.run([reviewed + 86400000, cardID, 3, 12, -600, 2350, 5000, 1]);
  });
  insert.free();
  const bytes = db.export();
  db.close();
  return bytes;
}

// What a newer package carries as "collection.anki2" for readers that cannot read the real one.
function placeholderCollection(SQL, schema) {
  const db = new SQL.Database();
  db.run(schema);
  const models = {
    1: {
      id: 1,
      name: 'Placeholder',
      type: 0,
      flds: [{ name: 'Front', ord: 0 }, { name: 'Back', ord: 1 }],
      tmpls: [{ name: 'Card 1', ord: 0, qfmt: '{{Front}}', afmt: '{{Back}}' }],
    },
  };
  db.run(
    "INSERT INTO col VALUES (1, 0, 0, 0, 11, 0, 0, 0, '{}', ?, ?, '{}', '{}')",
    [JSON.stringify(models), JSON.stringify({ 1: { id: 1, name: 'Default' } })],
  );
  db.run(
    "INSERT INTO notes VALUES (1, 'placeholder', 1, 0, -1, '', ?, 'Placeholder', 0, 0, '')",
    ['This package needs a newer reader\u001fRead collection.anki21 instead'],
  );
  db.run("INSERT INTO cards VALUES (1, 1, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, '')");
  const bytes = db.export();
  db.close();
  return bytes;
}

async function newerLayout(SQL, schema, legacyBytes) {
  const legacy = await JSZip.loadAsync(legacyBytes);
  const repacked = new JSZip();
  const collection = await legacy.file('collection.anki2').async('uint8array');
  repacked.file('collection.anki2', placeholderCollection(SQL, schema));
  repacked.file('collection.anki21', withReviewHistory(SQL, collection));
  for (const name of Object.keys(legacy.files)) {
    if (name === 'collection.anki2' || legacy.files[name].dir) continue;
    repacked.file(name, await legacy.file(name).async('uint8array'));
  }
  repacked.file('meta', new Uint8Array([0x08, 0x02]));
  return repacked.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

const SQL = await initSqlJs();
const packages = {
  'anki-apkg-export': await writeApkgExportPackage(),
  genanki: await writeGenankiPackage(SQL),
};
for (const [name, bytes] of Object.entries(packages)) {
  writeFileSync(join(output, `${name}.apkg`), bytes);
  writeFileSync(join(output, `${name}-anki21.apkg`), await newerLayout(SQL, genanki.APKG_SCHEMA, bytes));
}
console.log(`Wrote ${Object.keys(packages).length * 2} packages to ${output}`);
