/*
 * Flattens a package's folders, decks and cards into the rows of an Anki collection. Each deck's
 * folder chain becomes a "::" path, each new prefix of that path becomes a deck row, and each card
 * becomes one note and one card row numbered by a counter that runs across all decks. The note's
 * sort text is derived from its front field, and its checksum from that sort text, so these steps
 * must keep their order.
 */
#include "Interchange/Anki/AnkiExportRows.h"

#include "Interchange/Anki/AnkiCardHTML.h"
#include "Interchange/InterchangeHTML.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRandomGenerator>
#include <QStringList>

namespace tavrel {

namespace {

// A deck path holds the names of at most this many folders; it also ends a parent chain that loops.
constexpr int ankiDeepestFolderPath = 64;

using AnkiExportFolders = QHash<QString, const InterchangeFolder *>;

// The map points into `folders`, so that list must outlive it and stay unchanged. It replaces a
// search through the list for each step up a parent chain.
AnkiExportFolders ankiExportFolders(const QList<InterchangeFolder> &folders)
{
    AnkiExportFolders byID;
    byID.reserve(folders.size());
    for (const InterchangeFolder &folder : folders)
        if (!byID.contains(folder.id)) // the first of one id wins
            byID.insert(folder.id, &folder);
    return byID;
}

QString ankiDeckPathThrough(const InterchangeDeck &deck, const AnkiExportFolders &folders)
{
    // Built from the deck upward, each folder put in front: a deck "Verbs" in "Spanish" in
    // "Languages" gives "Languages::Spanish::Verbs".
    QStringList names{deck.title};
    std::optional<QString> current = deck.folderID;
    for (int added = 0; added < ankiDeepestFolderPath && current; ++added) {
        const InterchangeFolder *folder = folders.value(*current, nullptr);
        if (!folder)
            break;
        names.prepend(folder->name);
        current = folder->parentID;
    }
    return names.join(QStringLiteral("::"));
}

std::int64_t ankiSortTextChecksum(const QString &sortText)
{
    const QByteArray digest = QCryptographicHash::hash(sortText.toUtf8(), QCryptographicHash::Sha1);
    std::uint32_t value = 0;
    // The first digest byte ends up highest. The cast to an unsigned byte matters where char is
    // signed: 0xff would otherwise widen to 0xffffffff and overwrite the bits gathered before it.
    for (int index = 0; index < 4; ++index)
        value = (value << 8) | static_cast<std::uint8_t>(digest[index]);
    return value;
}

} // namespace

QString ankiDeckPath(const InterchangeDeck &deck, const QList<InterchangeFolder> &folders)
{
    // Indexes the folders anew at every call; buildAnkiExportRows makes the index once and shares
    // it among its decks.
    return ankiDeckPathThrough(deck, ankiExportFolders(folders));
}

QString makeAnkiGuid()
{
    // The ten bytes in one request to the system's generator, not ten: an export makes a guid per note.
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    // Ten of the twelve bytes filled are used. They encode to 16 characters, two of them "="
    // padding, which leaves at most 14.
    const QByteArray bytes(reinterpret_cast<const char *>(words), 10);
    QByteArray guid = bytes.toBase64();
    guid.removeIf([](char character) { return character == '+' || character == '/' || character == '='; });
    return QString::fromLatin1(guid);
}

QString ankiSortFieldText(QStringView html)
{
    QString text = html.toString();
    // Done before the tags are removed, which would otherwise join the words of neighbouring
    // lines.
    for (const QString &lineEnd : {QStringLiteral("<br>"), QStringLiteral("<br/>"), QStringLiteral("<br />"),
                                   QStringLiteral("</div>"), QStringLiteral("</p>"), QStringLiteral("</li>")})
        text.replace(lineEnd, QStringLiteral("\n"), Qt::CaseInsensitive);

    // Every "<", one or more characters other than ">", then ">" removed, as the pattern "<[^>]+>"
    // would; a "<" with no ">" after it ends the search, so the scan stays linear.
    QString untagged;
    untagged.reserve(text.size());
    qsizetype index = 0;
    while (index < text.size()) {
        if (text[index] != u'<') {
            untagged += text[index++];
            continue;
        }
        const qsizetype close = text.indexOf(u'>', index + 1);
        if (close < 0) {
            untagged += QStringView(text).sliced(index);
            break;
        }
        // Only the "<" is copied here; the ">" follows as ordinary text in the next round.
        if (close == index + 1) {
            untagged += u'<'; // "<>" holds no tag
            ++index;
            continue;
        }
        index = close + 1;
    }
    // References are decoded last, so an escaped "&lt;b&gt;" stays as the text "<b>" instead of
    // being taken for a tag.
    return InterchangeHTML::decodeEntities(untagged).trimmed();
}

std::int64_t ankiFieldChecksum(QStringView html)
{
    return ankiSortTextChecksum(ankiSortFieldText(html));
}

AnkiExportRows buildAnkiExportRows(const QList<InterchangeFolder> &folders, const QList<InterchangeDeck> &decks,
                                   const QList<InterchangeAsset> &assets)
{
    AnkiExportRows rows;
    QHash<QString, QString> assetNames;
    rows.media.reserve(assets.size());
    for (const InterchangeAsset &asset : assets) {
        rows.media.append(AnkiMediaEntry{asset.filename, asset.data});
        // Card fields name their media by file name, while the package's cards refer to assets by
        // id.
        assetNames.insert(asset.id, asset.filename);
    }

    const AnkiExportFolders foldersByID = ankiExportFolders(folders);
    QHash<QString, std::int64_t> deckIDByPath;
    std::int64_t index = 0;
    for (const InterchangeDeck &deck : decks) {
        const QString path = ankiDeckPathThrough(deck, foldersByID);
        // Split again from the joined text, so a "::" inside a title or folder name makes levels
        // of its own, just as it reads in the path.
        const QStringList components = path.split(QStringLiteral("::"));
        QString prefix;
        for (qsizetype component = 0; component < components.size(); ++component) {
            if (component > 0)
                prefix += QStringLiteral("::");
            prefix += components[component];
            // Walking the prefixes from the top gives parents their row first, and a shared parent
            // only one: "A::B" then "A::C" adds A, A::B and A::C, with ids ending in 001, 002 and
            // 003.
            if (!deckIDByPath.contains(prefix)) {
                const std::int64_t id = ankiFirstDeckID + deckIDByPath.size();
                deckIDByPath.insert(prefix, id);
                rows.decks.append(AnkiDeckRow{id, prefix});
            }
        }
        // The last prefix equals the path, so the id is found. Decks with the same path share one
        // Anki deck.
        const std::int64_t deckID = deckIDByPath.value(path);

        for (const InterchangeCard &card : deck.cards) {
            AnkiNoteFields fields = buildAnkiNoteFields(card, assetNames);
            AnkiExportNote note;
            note.id = ankiFirstNoteID + index;
            note.guid = makeAnkiGuid();
            // Read before the front field is moved away below.
            note.sortField = ankiSortFieldText(fields.front);
            note.csum = ankiSortTextChecksum(note.sortField);
            note.fields = {std::move(fields.front), std::move(fields.back)};
            note.tags = std::move(fields.tags);
            rows.notes.append(std::move(note));
            // `index` does not restart with each deck: the third card of the whole export gets
            // note 1600000100003, card 1600000200003 and due 3.
            rows.cards.append(AnkiExportCard{ankiFirstCardID + index, ankiFirstNoteID + index, deckID, 0, index + 1});
            ++index;
        }
    }
    return rows;
}

} // namespace tavrel
