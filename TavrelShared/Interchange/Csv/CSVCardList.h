#pragma once

// Decks as comma-separated card lists: one row per card under a header of seven named columns
// (deck_path, type, front, back, options, correct, tags), formulas and images as bracketed markers
// inside the front and back cells, and "::"-joined deck paths that rebuild the folder tree on import.
// Reading takes one CSV or TSV file or a ZIP archive of them; writing gives one CSV file for a deck
// export and a ZIP archive of one file per deck for a folder. Plain functions, safe on any thread,
// and linear in their input however it is crafted.

#include "Interchange/InterchangePackage.h"
#include "Interchange/InterchangeRecords.h"

#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>

namespace tavrel {

using CSVRow = QStringList;

// The seven column names in their standard order (the order of every exported header).
[[nodiscard]] const std::array<QString, 7> &csvColumnNames();
// The deck of rows whose "deck_path" cell is empty.
[[nodiscard]] QString csvDefaultDeckPath();

// A package read from the bytes of one file, or of a ZIP archive whose ".csv" and ".tsv" entries are
// read in code point order of their names (what macOS adds when it zips skipped). `pathExtension` (lower
// case, no dot) is the bare file's: "tsv" splits its cells at tabs, anything else at commas; inside an
// archive each entry's own name decides. Fails with InterchangeError malformed ("CSV had no header
// row") or emptyPackage, or with what readZipArchive throws.
// What a reading left out and where each card came from, for the import preview to name them: a row
// is "Row 7" in a bare file (the header is row 1) and "name.csv, row 7" inside an archive.
struct CSVReadNotes {
    QStringList skipped;             // "Row 7: only one column"
    QHash<QString, QString> origins; // card id to its row
};
// `notes`, when given, receives the rows left out: a row of one cell under a header of more is no
// card (a line broken off its row, or a list that is not comma-separated).
[[nodiscard]] InterchangePackage readCSVPackage(const QByteArray &data, const QString &pathExtension = {},
                                                CSVReadNotes *notes = nullptr);

// The package readCSVPackage reads with its decks left empty, and the source of their cards: each
// reading decodes `data` (which the source keeps) again and parses the rows of one deck a batch at a
// time, every batch naming its cards' rows. Fails as readCSVPackage does, `skipped` given the rows
// left out; a reading never fails.
struct CSVBatchedPackage {
    InterchangePackage package{};
    std::shared_ptr<const ImportCardSource> cards{};
    QStringList skipped{};
};
[[nodiscard]] CSVBatchedPackage readCSVPackageInBatches(const QByteArray &data, const QString &pathExtension = {});

// A package without folders as one CSV file holding every deck; otherwise a ZIP archive of one CSV
// file per deck, named after its title. Assets are not written; images stay as their asset ids.
[[nodiscard]] QByteArray exportCSVPackage(const InterchangePackage &package);

// The header row, then one row per card of every deck in order, paths resolved against `folders`.
[[nodiscard]] QString renderCSVDeck(const QList<InterchangeDeck> &decks, const QList<InterchangeFolder> &folders);

// Rows of cells. LF, CR and CR LF end a row; a double quote anywhere in a cell starts a quoted
// stretch (two inside it stand for one); an unclosed quote runs to the end. Never fails.
[[nodiscard]] QList<CSVRow> parseCSVRows(QStringView text, QChar delimiter);
// The row that starts at `position` as parseCSVRows reads it, `position` moved past its line end;
// none at the end of the text.
[[nodiscard]] std::optional<CSVRow> parseCSVRow(QStringView text, qsizetype &position, QChar delimiter);
// Rows joined with LF and no final line end; a cell holding the delimiter, a quote, CR or LF is quoted.
[[nodiscard]] QString renderCSVRows(const QList<CSVRow> &rows, QChar delimiter);

// "⟦tex:…⟧" is a formula, "⟦img:…⟧" an image of that asset id, everything else text. Two text
// blocks in a row are written a line feed apart, so they read back as one text of two lines.
[[nodiscard]] QList<InterchangeContentBlock> parseCSVCellContent(QStringView text);
[[nodiscard]] QString renderCSVCellContent(const QList<InterchangeContentBlock> &blocks);

// Column name (trimmed of spaces and tabs, lower case) to position, the last of a repeated name
// winning. A standard name the header lacks reads its standard position, unless a standard name holds
// that position: a header of "front,back" leaves the deck path and the type unread, not read from
// the front and back columns.
[[nodiscard]] QHash<QString, qsizetype> csvColumnMap(const CSVRow &header);
// One card of a data row; a missing cell reads as empty. New upper-case UUIDs for card and options.
[[nodiscard]] InterchangeCard csvCard(const CSVRow &row, const QHash<QString, qsizetype> &columns);
// The kind of exactly that name, case-sensitive; anything else is basic.
[[nodiscard]] InterchangeCardKind csvCardKind(const QString &text);

// The folders a reading has made, in the order it made them.
struct CSVFolders {
    QList<InterchangeFolder> list;
    QSet<QString> ids;
};
// Makes the folders of a deck path's components (outermost first) that do not exist yet, each
// identified by its path prefix; the innermost one's id, or none for no components.
std::optional<QString> ensureCSVFolders(const QStringList &components, CSVFolders &folders);

// The enclosing folders' names from the top, then the title, joined with "::"; at most 64 folders
// (the innermost), so a parent chain that loops still ends.
[[nodiscard]] QString csvDeckPath(const InterchangeDeck &deck, const QList<InterchangeFolder> &folders);
// An archive entry stem for a title: / \ : ? % * | " < > and NUL become "_", white space is trimmed,
// and nothing left gives "Deck".
[[nodiscard]] QString csvFileName(const QString &title);
// Whether the name, in any letter case, ends in ".csv" or ".tsv".
[[nodiscard]] bool isCSVEntryName(const QString &name);

} // namespace tavrel
