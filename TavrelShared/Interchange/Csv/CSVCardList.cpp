#include "Interchange/Csv/CSVCardList.h"

#include "Foundation/UnicodeText.h"
#include "Foundation/Uuid.h"
#include "Interchange/ForeignText.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/InterchangeRecords.h"
#include "Interchange/ZipArchive.h"

#include <QUuid>

#include <algorithm>
#include <utility>

namespace tavrel {

namespace {

const QString csvFormulaOpening = QStringLiteral(u"⟦tex:");
const QString csvImageOpening = QStringLiteral(u"⟦img:");
const QString csvOptionSeparator = QStringLiteral(u"⟦;⟧");
constexpr QChar csvMarkerOpen{u'\u27E6'};
constexpr QChar csvMarkerClose{u'\u27E7'};
const QString csvPathSeparator = QStringLiteral("::");
constexpr int csvMaximumPathFolders = 64;

enum class CSVColumn : qsizetype { deckPath, type, front, back, options, correct, tags };

QString csvNewID()
{
    return uuidUpperText(QUuid::createUuid());
}

QString csvCell(const CSVRow &row, const QHash<QString, qsizetype> &columns, CSVColumn column)
{
    const auto position = columns.constFind(csvColumnNames()[static_cast<std::size_t>(column)]);
    if (position == columns.constEnd() || *position >= row.size())
        return {};
    return row.at(*position);
}

bool csvNeedsQuotes(const QString &cell, QChar delimiter)
{
    for (const QChar c : cell) {
        if (c == delimiter || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    }
    return false;
}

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
    std::sort(names.begin(), names.end(),
              [](const QString &lhs, const QString &rhs) { return codePointLess(lhs, rhs); });
    QList<CSVText> texts;
    texts.reserve(names.size());
    for (const QString &name : std::as_const(names))
        texts.append(CSVText{ForeignText::decodeUTF8(entries.value(name)), csvDelimiterForName(name), name});
    return texts;
}

using CSVFolderIndex = QHash<QString, const InterchangeFolder *>;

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
                if (option.isCorrect && !foundCorrect) {
                    correct = option.text;
                    foundCorrect = true;
                }
            }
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

QList<CSVRow> parseCSVRows(QStringView text, QChar delimiter)
{
    QList<CSVRow> rows;
    CSVRow row;
    QString cell;
    bool inQuotes = false;
    const qsizetype size = text.size();
    const auto endCell = [&] { row.append(std::exchange(cell, QString())); };
    const auto endRow = [&] {
        endCell();
        rows.append(std::exchange(row, CSVRow()));
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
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
            if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                ++i;
            endRow();
        } else {
            cell.append(c);
        }
    }
    if (!cell.isEmpty() || !row.isEmpty())
        endRow();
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
                if (ch == u'"')
                    text.append(u'"');
                text.append(ch);
            }
            text.append(u'"');
        }
    }
    return text;
}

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
                flushPending();
                const QString value = text.sliced(valueStart, close - valueStart).toString();
                blocks.append(formula ? InterchangeContentBlock::formula(value)
                                      : InterchangeContentBlock::image(value));
                position = close + 1;
                continue;
            }
        }
        pending.append(csvMarkerOpen);
        position = open + 1;
    }
    flushPending();
    return blocks;
}

QString renderCSVCellContent(const QList<InterchangeContentBlock> &blocks)
{
    QString text;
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
    if (!options.isEmpty()) {
        const QString correct = csvCell(row, columns, CSVColumn::correct);
        for (const QString &piece : options.split(csvOptionSeparator, Qt::KeepEmptyParts))
            card.options.append(InterchangeAnswerOption{csvNewID(), piece, piece == correct});
    }
    card.tags = csvCell(row, columns, CSVColumn::tags).split(u' ', Qt::SkipEmptyParts);
    return card;
}

std::optional<QString> ensureCSVFolders(const QStringList &components, CSVFolders &folders)
{
    // Every id is the path prefix itself, also after an empty first component: "::x" is not "x".
    QString key;
    std::optional<QString> parent;
    for (const QString &component : components) {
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

InterchangePackage readCSVPackage(const QByteArray &data, const QString &pathExtension, CSVReadNotes *notes)
{
    std::optional<CSVRow> header;
    QList<CSVRow> dataRows;
    // Each data row's place as a spreadsheet shows it; only kept when someone asks.
    QStringList rowNames;
    QList<CSVText> texts = csvTexts(data, pathExtension);
    for (CSVText &text : texts) {
        QList<CSVRow> rows = parseCSVRows(text.text, text.delimiter);
        // The rows hold their own cells: a large list is not kept twice over.
        text.text = QString();
        if (rows.isEmpty())
            continue;
        if (!header)
            header = rows.first();
        if (notes) {
            for (qsizetype r = 1; r < rows.size(); ++r)
                rowNames.append(text.entryName.isEmpty() ? QStringLiteral("Row %1").arg(r + 1)
                                                         : QStringLiteral("%1, row %2").arg(text.entryName).arg(r + 1));
        }
        dataRows.append(rows.sliced(1));
    }
    if (!header)
        throw InterchangeError::malformed(QStringLiteral("CSV had no header row"));
    const QHash<QString, qsizetype> columns = csvColumnMap(*header);

    QStringList paths;
    QHash<QString, QList<qsizetype>> rowsByPath;
    for (qsizetype r = 0; r < dataRows.size(); ++r) {
        if (csvRowIsBlank(dataRows.at(r)))
            continue;
        if (dataRows.at(r).size() == 1 && header->size() > 1) {
            if (notes)
                notes->skipped.append(rowNames.at(r) + QStringLiteral(": only one column"));
            continue;
        }
        QString path = csvCell(dataRows.at(r), columns, CSVColumn::deckPath);
        if (path.isEmpty())
            path = csvDefaultDeckPath();
        auto group = rowsByPath.find(path);
        if (group == rowsByPath.end()) {
            paths.append(path);
            group = rowsByPath.insert(path, {});
        }
        group->append(r);
    }
    if (paths.isEmpty())
        throw notes ? noImportableCardsError(notes->skipped) : InterchangeError::emptyPackage();

    InterchangePackage package;
    CSVFolders folders;
    for (const QString &path : std::as_const(paths)) {
        QStringList components = path.split(csvPathSeparator, Qt::KeepEmptyParts);
        const QString title = components.takeLast();
        InterchangeDeck deck;
        deck.id = path;
        deck.folderID = ensureCSVFolders(components, folders);
        deck.title = title;
        deck.symbolName = QStringLiteral("square.stack.3d.up.fill");
        deck.accent = QStringLiteral("blue");
        const QList<qsizetype> &group = rowsByPath[path];
        deck.cards.reserve(group.size());
        for (const qsizetype r : group) {
            deck.cards.append(csvCard(dataRows.at(r), columns));
            // Each row goes once its card is made, so the rows and the cards are never held whole together.
            dataRows[r] = CSVRow();
            if (notes)
                notes->origins.insert(deck.cards.last().id, rowNames.at(r));
        }
        package.decks.append(std::move(deck));
    }
    // Parents first: a folder's id is a proper prefix of its children's.
    package.folders = std::move(folders.list);
    std::stable_sort(
        package.folders.begin(), package.folders.end(),
        [](const InterchangeFolder &lhs, const InterchangeFolder &rhs) { return lhs.id.size() < rhs.id.size(); });
    return package;
}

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
        if (takenNames.contains(name.toLower())) {
            int &number = lastNumberByStem[lowerStem];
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
