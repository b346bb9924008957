/*
 * Turns the bytes of a card list into a package and a package back into card lists. Reading takes
 * two passes over the same bytes: the first parses the rows one by one, groups them by deck path
 * and keeps only their places, and the second decodes the bytes again and makes cards from those
 * places, a batch at a time. Both passes must see the same texts in the same order, because a
 * place is an index and an offset. Reading everything at once runs the batched reading to its end.
 * Writing resolves deck paths through an index of folders, then renders cells, rows and, for
 * folders, a ZIP archive.
 */
#include "Interchange/Csv/CSVCardList.h"

#include "Foundation/UnicodeText.h"
#include "Foundation/Uuid.h"
#include "Interchange/ForeignText.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/InterchangeRecords.h"
#include "Interchange/ZipArchive.h"

#include <QUuid>

#include <algorithm>
#include <limits>
#include <utility>

namespace tavrel {

namespace {

const QString csvFormulaOpening = QStringLiteral(u"⟦tex:");
// Must stay as long as the formula opening: the parser uses that one's length to find where the
// value starts for both markers.
const QString csvImageOpening = QStringLiteral(u"⟦img:");
const QString csvOptionSeparator = QStringLiteral(u"⟦;⟧");
constexpr QChar csvMarkerOpen{u'\u27E6'};
constexpr QChar csvMarkerClose{u'\u27E7'};
const QString csvPathSeparator = QStringLiteral("::");
// Bounds the climb from a deck to its outermost folder, so parents that form a loop cannot keep it
// going.
constexpr int csvMaximumPathFolders = 64;

// Each value is used as an index into csvColumnNames(), so the two orders must change together.
enum class CSVColumn : qsizetype { deckPath, type, front, back, options, correct, tags };

QString csvNewID()
{
    return uuidUpperText(QUuid::createUuid());
}

// A column the map lacks and a row too short to reach its column both give the empty text. With
// "tags" at position 6, a row of four cells has no tags rather than failing.
QString csvCell(const CSVRow &row, const QHash<QString, qsizetype> &columns, CSVColumn column)
{
    const auto position = columns.constFind(csvColumnNames()[static_cast<std::size_t>(column)]);
    if (position == columns.constEnd() || *position >= row.size())
        return {};
    return row.at(*position);
}

// Quotes only the characters the row parser gives a meaning to. Spaces at either end need no
// quotes, since the parser keeps them.
bool csvNeedsQuotes(const QString &cell, QChar delimiter)
{
    for (const QChar c : cell) {
        if (c == delimiter || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    }
    return false;
}

// Matches an empty line, which parses as one empty cell, and a line of delimiters alone such as
// ",,,". A cell holding a space is not blank.
bool csvRowIsBlank(const CSVRow &row)
{
    return std::all_of(row.cbegin(), row.cend(), [](const QString &cell) { return cell.isEmpty(); });
}

// What macOS adds when it zips a folder: everything under "__MACOSX/", and the AppleDouble file of
// resource data beside each file, named "._" and the file's name. A "._" entry is taken for one only
// when it holds AppleDouble data, so a deck whose title starts with "._" still reads back.
bool csvIsMacResourceEntry(const QString &path, const QByteArray &bytes)
{
    if (path.startsWith(QLatin1String("__MACOSX/")) || path.contains(QLatin1String("/__MACOSX/")))
        return true;
    // Without a slash this is -1, so the slice below starts at 0 and the whole path is taken as
    // the file name. The length 4 is spelled out there because the literal starts with a NUL.
    const qsizetype slash = path.lastIndexOf(u'/');
    return QStringView(path).sliced(slash + 1).startsWith(QLatin1String("._")) &&
           bytes.startsWith(QByteArrayView("\x00\x05\x16\x07", 4));
}

QChar csvDelimiterForName(const QString &name)
{
    return name.endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive) ? QChar(u'\t') : QChar(u',');
}

struct CSVText {
    QString text;
    QChar delimiter;
    QString entryName; // empty for a bare file
};

// The content decides between archive and bare file, not the extension: an archive handed over as
// "csv" is still unpacked. The extension matters only for the delimiter of a bare file.
QList<CSVText> csvTexts(const QByteArray &data, const QString &pathExtension)
{
    if (!ForeignText::hasZipSignature(data)) {
        const QChar delimiter =
            pathExtension.compare(QLatin1String("tsv"), Qt::CaseInsensitive) == 0 ? QChar(u'\t') : QChar(u',');
        return {CSVText{ForeignText::decodeUTF8(data), delimiter, {}}};
    }
    const QHash<QString, QByteArray> entries = readZipArchive(data);
    QStringList names;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (isCSVEntryName(it.key()) && !csvIsMacResourceEntry(it.key(), it.value()))
            names.append(it.key());
    }
    if (names.isEmpty())
        throw InterchangeError::emptyPackage();
    // A QHash has no dependable order, while row places refer to texts by index. Sorting gives
    // both passes the same list and also settles which file supplies the header.
    std::sort(names.begin(), names.end(),
              [](const QString &lhs, const QString &rhs) { return codePointLess(lhs, rhs); });
    QList<CSVText> texts;
    texts.reserve(names.size());
    for (const QString &name : std::as_const(names))
        texts.append(CSVText{ForeignText::decodeUTF8(entries.value(name)), csvDelimiterForName(name), name});
    return texts;
}

using CSVFolderIndex = QHash<QString, const InterchangeFolder *>;

// The index points into the list it is given, so that list must outlive it and stay unchanged. Of
// folders sharing an id, the first one counts.
CSVFolderIndex csvFolderIndex(const QList<InterchangeFolder> &folders)
{
    CSVFolderIndex index;
    index.reserve(folders.size());
    for (const InterchangeFolder &folder : folders) {
        if (!index.contains(folder.id))
            index.insert(folder.id, &folder);
    }
    return index;
}

// Starts with the title and puts each parent's name in front while climbing. A deck titled "Cells"
// in "Biology" under "School" gives "School::Biology::Cells". A folder id that the index does not
// know ends the climb, and the names found so far are used.
QString csvDeckPathIn(const InterchangeDeck &deck, const CSVFolderIndex &folders)
{
    QStringList names{deck.title};
    std::optional<QString> next = deck.folderID;
    for (int step = 0; step < csvMaximumPathFolders && next; ++step) {
        const auto folder = folders.constFind(*next);
        if (folder == folders.constEnd())
            break;
        names.prepend((*folder)->name);
        next = (*folder)->parentID;
    }
    return names.join(csvPathSeparator);
}

// The decks share one header row. A deck without cards writes no row, so nothing of it appears in
// the list.
QString renderCSVDeckIn(const QList<InterchangeDeck> &decks, const CSVFolderIndex &folders)
{
    QList<CSVRow> rows;
    rows.append(CSVRow(csvColumnNames().cbegin(), csvColumnNames().cend()));
    for (const InterchangeDeck &deck : decks) {
        const QString path = csvDeckPathIn(deck, folders);
        for (const InterchangeCard &card : deck.cards) {
            QStringList options;
            options.reserve(card.options.size());
            QString correct;
            bool foundCorrect = false;
            for (const InterchangeAnswerOption &option : card.options) {
                options.append(option.text);
                // The "correct" cell holds a single text, so only the first option marked correct
                // is written.
                if (option.isCorrect && !foundCorrect) {
                    correct = option.text;
                    foundCorrect = true;
                }
            }
            // The cells must stand in the order of csvColumnNames(), which wrote the header above.
            rows.append(CSVRow{path, rawValue(card.kind), renderCSVCellContent(card.front.blocks),
                               renderCSVCellContent(card.back.blocks), options.join(csvOptionSeparator), correct,
                               card.tags.join(u' ')});
        }
    }
    return renderCSVRows(rows, u',');
}

} // namespace

const std::array<QString, 7> &csvColumnNames()
{
    static const std::array<QString, 7> names{
        QStringLiteral("deck_path"), QStringLiteral("type"),    QStringLiteral("front"), QStringLiteral("back"),
        QStringLiteral("options"),   QStringLiteral("correct"), QStringLiteral("tags")};
    return names;
}

QString csvDefaultDeckPath()
{
    return QStringLiteral("Imported Deck");
}

// Scans one character at a time with a single state, inside or outside quotes. For "a,b", CR LF,
// "c" the first call returns a and b and moves the position to 5, the second returns c and moves
// it to 6, and the third returns none. Calling it again with the moved position therefore walks
// the whole text.
std::optional<CSVRow> parseCSVRow(QStringView text, qsizetype &position, QChar delimiter)
{
    CSVRow row;
    QString cell;
    bool inQuotes = false;
    const qsizetype size = text.size();
    const auto endCell = [&] { row.append(std::exchange(cell, QString())); };
    qsizetype i = position;
    for (; i < size; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            // Inside quotes, delimiters and line ends are plain content. The cell «ab"x,y"c» thus
            // reads as «abx,yc», because quotes may open and close in mid-cell.
            if (c != u'"') {
                cell.append(c);
            } else if (i + 1 < size && text[i + 1] == u'"') {
                cell.append(c);
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == u'"') {
            inQuotes = true;
        } else if (c == delimiter) {
            endCell();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is taken as one line end; otherwise its LF would start an extra empty row.
            if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                ++i;
            position = i + 1;
            endCell();
            return row;
        } else {
            cell.append(c);
        }
    }
    // Reached when the text ends without a line end, also within an open quote. A text that ends
    // right after a line end has nothing collected here and gives no further row, whereas "a,"
    // still gives two cells, the second empty.
    position = size;
    if (cell.isEmpty() && row.isEmpty())
        return std::nullopt;
    endCell();
    return row;
}

QList<CSVRow> parseCSVRows(QStringView text, QChar delimiter)
{
    QList<CSVRow> rows;
    qsizetype position = 0;
    while (std::optional<CSVRow> row = parseCSVRow(text, position, delimiter))
        rows.append(std::move(*row));
    return rows;
}

QString renderCSVRows(const QList<CSVRow> &rows, QChar delimiter)
{
    QString text;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0)
            text.append(u'\n');
        const CSVRow &row = rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                text.append(delimiter);
            const QString &cell = row.at(c);
            if (!csvNeedsQuotes(cell, delimiter)) {
                text.append(cell);
                continue;
            }
            text.append(u'"');
            for (const QChar ch : cell) {
                // A quote inside a quoted cell is written twice, which the parser reads back as
                // one.
                if (ch == u'"')
                    text.append(u'"');
                text.append(ch);
            }
            text.append(u'"');
        }
    }
    return text;
}

// Collects plain text until a complete marker is found. In "a⟦tex:x⟧b" the bracket opens at 1, the
// value starts at 6 and the close is at 7, so the blocks are text "a", formula "x" and, from
// position 8, text "b". A marker's value ends at the first closing bracket after it.
QList<InterchangeContentBlock> parseCSVCellContent(QStringView text)
{
    QList<InterchangeContentBlock> blocks;
    QString pending;
    const auto flushPending = [&] {
        if (!pending.isEmpty())
            blocks.append(InterchangeContentBlock::text(std::exchange(pending, QString())));
    };
    // The first closing bracket at or after the position: found once and reused until passed, and
    // once none is left none is looked for again, so markers that never close stay linear.
    qsizetype close = -1;
    bool noCloseLeft = false;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype open = text.indexOf(csvMarkerOpen, position);
        if (open < 0) {
            pending.append(text.sliced(position));
            break;
        }
        pending.append(text.sliced(position, open - position));
        const QStringView rest = text.sliced(open);
        const bool formula = rest.startsWith(csvFormulaOpening);
        if ((formula || rest.startsWith(csvImageOpening)) && !noCloseLeft) {
            const qsizetype valueStart = open + csvFormulaOpening.size();
            if (close < valueStart) {
                close = text.indexOf(csvMarkerClose, valueStart);
                noCloseLeft = close < 0;
            }
            if (!noCloseLeft) {
                // The text before the marker has to become a block first, or the blocks would come
                // out of order.
                flushPending();
                const QString value = text.sliced(valueStart, close - valueStart).toString();
                blocks.append(formula ? InterchangeContentBlock::formula(value)
                                      : InterchangeContentBlock::image(value));
                position = close + 1;
                continue;
            }
        }
        // This bracket opens no known marker, or one that never closes, so it stays in the text.
        // Moving on by one character lets a marker right behind it still be found.
        pending.append(csvMarkerOpen);
        position = open + 1;
    }
    flushPending();
    return blocks;
}

QString renderCSVCellContent(const QList<InterchangeContentBlock> &blocks)
{
    QString text;
    // Set only when the block just written was text, so no line feed is put next to a formula or
    // an image, where it would read back as part of the text.
    bool afterText = false;
    for (const InterchangeContentBlock &block : blocks) {
        switch (block.kind) {
        case InterchangeContentBlock::Kind::text:
            // Two texts in a row (two paragraphs of a card) stay a line apart rather than run together.
            if (afterText)
                text.append(u'\n');
            text.append(block.value);
            break;
        case InterchangeContentBlock::Kind::formula:
            text.append(csvFormulaOpening + block.value + csvMarkerClose);
            break;
        case InterchangeContentBlock::Kind::image:
            text.append(csvImageOpening + block.value + csvMarkerClose);
            break;
        }
        afterText = block.kind == InterchangeContentBlock::Kind::text;
    }
    return text;
}

// Named columns are placed first, then standard names that are missing fall back to their usual
// position. For the header "name,kind,front,back", "deck_path" reads position 0 and "type"
// position 1, since neither is held by a standard name. "options", "correct" and "tags" get 4 to
// 6, which rows of four cells read as empty.
QHash<QString, qsizetype> csvColumnMap(const CSVRow &header)
{
    const auto isSpaceOrTab = [](QChar c) { return c == u' ' || c == u'\t'; };
    QHash<QString, qsizetype> columns;
    QSet<qsizetype> heldByStandardName;
    const auto &standard = csvColumnNames();
    for (qsizetype position = 0; position < header.size(); ++position) {
        QStringView name(header.at(position));
        while (!name.isEmpty() && isSpaceOrTab(name.front()))
            name = name.sliced(1);
        while (!name.isEmpty() && isSpaceOrTab(name.back()))
            name.chop(1);
        const QString key = name.toString().toLower();
        columns.insert(key, position);
        // Only standard names reserve their position. An unknown name such as "name" leaves it
        // open to the fallback below.
        if (std::find(standard.cbegin(), standard.cend(), key) != standard.cend())
            heldByStandardName.insert(position);
    }
    for (std::size_t position = 0; position < standard.size(); ++position) {
        const auto standardPosition = static_cast<qsizetype>(position);
        if (!columns.contains(standard[position]) && !heldByStandardName.contains(standardPosition))
            columns.insert(standard[position], standardPosition);
    }
    return columns;
}

InterchangeCardKind csvCardKind(const QString &text)
{
    for (const InterchangeCardKind kind : allCases<InterchangeCardKind>()) {
        if (rawValue(kind) == text)
            return kind;
    }
    return InterchangeCardKind::basic;
}

InterchangeCard csvCard(const CSVRow &row, const QHash<QString, qsizetype> &columns)
{
    InterchangeCard card;
    card.id = csvNewID();
    card.kind = csvCardKind(csvCell(row, columns, CSVColumn::type));
    card.front.blocks = parseCSVCellContent(csvCell(row, columns, CSVColumn::front));
    card.back.blocks = parseCSVCellContent(csvCell(row, columns, CSVColumn::back));
    const QString options = csvCell(row, columns, CSVColumn::options);
    // Splitting an empty text while keeping empty parts gives one empty piece, so without this
    // check a card with no options would get an empty one.
    if (!options.isEmpty()) {
        const QString correct = csvCell(row, columns, CSVColumn::correct);
        // The answer is found by comparing texts exactly: options "2⟦;⟧3" with "3" in the correct
        // column mark the second option. A text that matches no option leaves them all unmarked.
        for (const QString &piece : options.split(csvOptionSeparator, Qt::KeepEmptyParts))
            card.options.append(InterchangeAnswerOption{csvNewID(), piece, piece == correct});
    }
    card.tags = csvCell(row, columns, CSVColumn::tags).split(u' ', Qt::SkipEmptyParts);
    return card;
}

// Called for one deck path after another with the same `folders`, so shared prefixes are made
// once. The components A and B give folders "A" and "A::B" and return "A::B"; a later A and D adds
// only "A::D".
std::optional<QString> ensureCSVFolders(const QStringList &components, CSVFolders &folders)
{
    // Every id is the path prefix itself, also after an empty first component: "::x" is not "x".
    QString key;
    std::optional<QString> parent;
    for (const QString &component : components) {
        // Tests whether there is a parent, not whether the key is empty, because an empty first
        // component is a folder with an empty id.
        key = parent ? key + csvPathSeparator + component : component;
        if (!folders.ids.contains(key)) {
            folders.ids.insert(key);
            folders.list.append(
                InterchangeFolder{key, parent, component, QStringLiteral("folder.fill"), QStringLiteral("blue")});
        }
        parent = key;
    }
    return parent;
}

namespace {

// Where one data row of a card list is: which text, where its row starts, and its number there as a
// spreadsheet shows it (the header is row 1).
struct CSVRowPlace {
    // Index into the list csvTexts returns.
    qsizetype text = 0;
    // Counted in the decoded text, not in the bytes of the file.
    qsizetype offset = 0;
    qsizetype row = 0;
};

QString csvRowName(const QString &entryName, qsizetype row)
{
    return entryName.isEmpty() ? QStringLiteral("Row %1").arg(row) : QStringLiteral("%1, row %2").arg(entryName).arg(row);
}

// The rows of every deck of a card list, found once; each reading decodes the bytes again and makes
// the cards of the rows it reaches.
class CSVCardListSource final : public ImportCardSource {
public:
    // Takes its own copies of everything a reading needs, and the outer list of `deckRows` must
    // follow the order of the package's decks.
    CSVCardListSource(QByteArray data, QString pathExtension, QHash<QString, qsizetype> columns,
                      QList<QList<CSVRowPlace>> deckRows)
        : m_data(std::move(data))
        , m_pathExtension(std::move(pathExtension))
        , m_columns(std::move(columns))
        , m_deckRows(std::move(deckRows))
    {
    }

    [[nodiscard]] std::unique_ptr<ImportCardReading> read() const override;

private:
    class Reading;

    QByteArray m_data;
    QString m_pathExtension;
    QHash<QString, qsizetype> m_columns;
    QList<QList<CSVRowPlace>> m_deckRows;
};

// Holds the position of one pass through the decks, so several readings of one source do not
// disturb each other. It refers to the source, which must outlive it.
class CSVCardListSource::Reading final : public ImportCardReading {
public:
    explicit Reading(const CSVCardListSource &source)
        : m_source(source)
        , m_texts(csvTexts(source.m_data, source.m_pathExtension))
    {
    }

    // A batch never crosses from one deck into the next, so one deck index covers all its cards,
    // and `origins` runs parallel to `cards`. With 10 rows and a maximum of 4, a deck comes in
    // batches of 4, 4 and 2.
    std::optional<ImportCardBatch> next(qsizetype maximumCards) override
    {
        const QList<QList<CSVRowPlace>> &decks = m_source.m_deckRows;
        while (m_deck < decks.size() && m_row >= decks.at(m_deck).size()) {
            ++m_deck;
            m_row = 0;
        }
        if (m_deck >= decks.size())
            return std::nullopt;
        const QList<CSVRowPlace> &rows = decks.at(m_deck);
        ImportCardBatch batch;
        batch.deckIndex = m_deck;
        // Asking for zero or fewer cards still gives one; an empty batch would leave the position
        // unmoved and a caller looping until none would never finish.
        const qsizetype count = std::min(rows.size() - m_row, std::max<qsizetype>(maximumCards, 1));
        batch.cards.reserve(count);
        batch.origins.reserve(count);
        for (const qsizetype end = m_row + count; m_row < end; ++m_row) {
            const CSVRowPlace &place = rows.at(m_row);
            const CSVText &text = m_texts.at(place.text);
            qsizetype position = place.offset;
            // The first pass found a row at this very offset, and the same text and delimiter are
            // used here, so the same cells come back.
            const std::optional<CSVRow> row = parseCSVRow(text.text, position, text.delimiter);
            batch.cards.append(csvCard(row.value_or(CSVRow()), m_source.m_columns));
            batch.origins.append(csvRowName(text.entryName, place.row));
        }
        return batch;
    }

private:
    const CSVCardListSource &m_source;
    QList<CSVText> m_texts;
    qsizetype m_deck = 0;
    qsizetype m_row = 0;
};

std::unique_ptr<ImportCardReading> CSVCardListSource::read() const
{
    return std::make_unique<Reading>(*this);
}

// The package with every deck that has a row, none when no row is a card; fails without a header.
CSVBatchedPackage csvBatchedPackage(const QByteArray &data, const QString &pathExtension)
{
    CSVBatchedPackage read;
    std::optional<CSVRow> header;
    // `paths`, `deckRows` and later the package's decks share one index per deck; `deckByPath`
    // maps a path to it. They must grow together.
    QStringList paths;
    QHash<QString, qsizetype> deckByPath;
    QList<QList<CSVRowPlace>> deckRows;
    QList<CSVRow> pendingRows;
    {
        // The rows are parsed one at a time and only their places kept: a large list is never held
        // as cells.
        const QList<CSVText> texts = csvTexts(data, pathExtension);
        std::optional<QHash<QString, qsizetype>> columns;
        for (qsizetype t = 0; t < texts.size(); ++t) {
            const CSVText &text = texts.at(t);
            qsizetype position = 0;
            for (qsizetype r = 0;; ++r) {
                // Kept before parsing, because parseCSVRow moves `position` to the next row.
                const qsizetype start = position;
                std::optional<CSVRow> row = parseCSVRow(text.text, position, text.delimiter);
                if (!row)
                    break;
                // The first row of every text is taken as a header and makes no card, but only the
                // first one found sets the columns, for all texts. A text without any row is
                // passed over.
                if (r == 0) {
                    if (!header) {
                        header = std::move(*row);
                        columns = csvColumnMap(*header);
                    }
                    continue;
                }
                // Blank rows are left out without a note, yet still count in `r`, so the row
                // numbers given to the user stay right. A quoted cell with line breaks counts as
                // one row.
                if (csvRowIsBlank(*row))
                    continue;
                if (row->size() == 1 && header->size() > 1) {
                    read.skipped.append(csvRowName(text.entryName, r + 1) + QStringLiteral(": only one column"));
                    continue;
                }
                // The default is filled in before the lookup, so rows without a path join those
                // that name the default deck themselves.
                QString path = csvCell(*row, *columns, CSVColumn::deckPath);
                if (path.isEmpty())
                    path = csvDefaultDeckPath();
                auto deck = deckByPath.constFind(path);
                if (deck == deckByPath.constEnd()) {
                    // The size is read before the path is appended, which makes it the index the
                    // new deck is about to get.
                    deck = deckByPath.insert(path, paths.size());
                    paths.append(path);
                    deckRows.append(QList<CSVRowPlace>());
                }
                deckRows[*deck].append(CSVRowPlace{t, start, r + 1});
            }
        }
    }
    if (!header)
        throw InterchangeError::malformed(QStringLiteral("CSV had no header row"));

    CSVFolders folders;
    for (const QString &path : std::as_const(paths)) {
        // "Biology::Cells" gives the folder "Biology" and the title "Cells"; a path without "::"
        // is all title and has no folder. Splitting gives at least one part, so there is one to
        // take.
        QStringList components = path.split(csvPathSeparator, Qt::KeepEmptyParts);
        const QString title = components.takeLast();
        InterchangeDeck deck;
        deck.id = path;
        deck.folderID = ensureCSVFolders(components, folders);
        deck.title = title;
        deck.symbolName = QStringLiteral("square.stack.3d.up.fill");
        deck.accent = QStringLiteral("blue");
        read.package.decks.append(std::move(deck));
    }
    // Parents first: a folder's id is a proper prefix of its children's.
    read.package.folders = std::move(folders.list);
    // A stable sort keeps folders with ids of equal length in the order they were made.
    std::stable_sort(
        read.package.folders.begin(), read.package.folders.end(),
        [](const InterchangeFolder &lhs, const InterchangeFolder &rhs) { return lhs.id.size() < rhs.id.size(); });
    read.cards = std::make_shared<CSVCardListSource>(data, pathExtension, csvColumnMap(*header), std::move(deckRows));
    return read;
}

} // namespace

// A deck exists only if a row was assigned to it, so no decks means no cards, and the error can
// name the rows skipped.
CSVBatchedPackage readCSVPackageInBatches(const QByteArray &data, const QString &pathExtension)
{
    CSVBatchedPackage read = csvBatchedPackage(data, pathExtension);
    if (read.package.decks.isEmpty())
        throw noImportableCardsError(read.skipped);
    return read;
}

InterchangePackage readCSVPackage(const QByteArray &data, const QString &pathExtension, CSVReadNotes *notes)
{
    CSVBatchedPackage read = csvBatchedPackage(data, pathExtension);
    // Without `notes` the caller gets the plain error for an empty package instead of the one that
    // tells of skipped rows.
    if (read.package.decks.isEmpty())
        throw notes ? noImportableCardsError(read.skipped) : InterchangeError::emptyPackage();
    if (notes)
        notes->skipped = read.skipped;
    const std::unique_ptr<ImportCardReading> reading = read.cards->read();
    // With the largest possible maximum, each deck arrives as a single batch.
    while (std::optional<ImportCardBatch> batch = reading->next(std::numeric_limits<qsizetype>::max())) {
        QList<InterchangeCard> &cards = read.package.decks[batch->deckIndex].cards;
        for (qsizetype index = 0; index < batch->cards.size(); ++index) {
            // The card's id is read here before the card is moved from the batch below.
            if (notes)
                notes->origins.insert(batch->cards.at(index).id, batch->origins.at(index));
            cards.append(std::move(batch->cards[index]));
        }
    }
    // A member of a local object is not moved by a plain return, so without std::move the package
    // would be copied.
    return std::move(read.package);
}

// Without folders, a deck's path is its title alone and all decks fit in one list. Otherwise each
// deck becomes its own file, and its rows still carry the full path, so the folders can be rebuilt
// whatever the file is called.
QByteArray exportCSVPackage(const InterchangePackage &package)
{
    if (package.folders.isEmpty())
        return renderCSVDeckIn(package.decks, {}).toUtf8();
    const CSVFolderIndex folders = csvFolderIndex(package.folders);
    ZipEntryList entries;
    entries.reserve(package.decks.size());
    QSet<QString> takenNames;
    // Per lower-cased stem, the last number tried: every number below it is taken already.
    QHash<QString, int> lastNumberByStem;
    for (const InterchangeDeck &deck : package.decks) {
        const QString stem = csvFileName(deck.title);
        const QString lowerStem = stem.toLower();
        QString name = stem + QStringLiteral(".csv");
        // Names are compared in lower case, so no two entries differ only in letter case. "Deck",
        // "deck" and "DECK" become "Deck.csv", "deck-2.csv" and "DECK-3.csv".
        if (takenNames.contains(name.toLower())) {
            int &number = lastNumberByStem[lowerStem];
            // A new entry starts at 0 and is raised to 1, so the first number tried is 2. The loop
            // also steps over names taken by a title that itself ends in such a number.
            number = std::max(number, 1);
            do {
                ++number;
                name = stem + u'-' + QString::number(number) + QStringLiteral(".csv");
            } while (takenNames.contains(name.toLower()));
        }
        takenNames.insert(name.toLower());
        entries.append({name, renderCSVDeckIn({deck}, folders).toUtf8()});
    }
    return makeZipArchive(entries);
}

QString renderCSVDeck(const QList<InterchangeDeck> &decks, const QList<InterchangeFolder> &folders)
{
    return renderCSVDeckIn(decks, csvFolderIndex(folders));
}

QString csvDeckPath(const InterchangeDeck &deck, const QList<InterchangeFolder> &folders)
{
    return csvDeckPathIn(deck, csvFolderIndex(folders));
}

// Replaces characters one for one before trimming, so "A/B: C?" becomes "A_B_ C_". Different
// titles can give the same stem, which is why the export numbers repeated names.
QString csvFileName(const QString &title)
{
    static const QString unsafe = QStringLiteral("/\\:?%*|\"<>");
    QString name = title;
    for (QChar &c : name) {
        // The archive library ends a name at a NUL, which would cut off the ".csv".
        if (unsafe.contains(c) || c == QChar(u'\0'))
            c = u'_';
    }
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("Deck") : name;
}

bool isCSVEntryName(const QString &name)
{
    return name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive);
}

} // namespace tavrel
