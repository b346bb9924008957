/*
 * Supplies the record getters that need more than a plain field read: identifier text in both
 * directions, raw enum values, card previews and the delete confirmation. Identifiers leave as
 * text and come back through libraryRecordUUID, which contains() uses before searching the sets.
 */
#include "ViewModels/Library/LibraryTreeRecords.h"

#include "Foundation/SentenceText.h"
#include "ViewModels/Library/LibraryEditTexts.h"

namespace tavrel {

QString libraryRecordID(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

QString libraryRecordID(const std::optional<QUuid> &id)
{
    return id ? libraryRecordID(*id) : QString();
}

// QUuid::fromString returns the null UUID for malformed text, so the all-zero identifier also
// counts as none.
std::optional<QUuid> libraryRecordUUID(const QString &text)
{
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

QString LibraryFolderRecord::accent() const
{
    return rawValue(value.accent);
}

QString LibraryDeckRecord::accent() const
{
    return rawValue(value.accent);
}

QString LibraryCardRecord::type() const
{
    return rawValue(value.type);
}

QString LibraryCardRecord::typeTitle() const
{
    return title(value.type);
}

QString LibraryCardRecord::front() const
{
    return value.document.front.previewText();
}

QString LibraryCardRecord::back() const
{
    return value.document.back.previewText();
}

QStringList LibraryCardRecord::tagNames() const
{
    QStringList names;
    names.reserve(value.tags.size());
    for (const CardTag &tag : value.tags)
        names.append(tag.name);
    return names;
}

// Text that does not parse gives false. One id is looked up in all three sets, so the caller need
// not say which kind of item it names.
bool LibrarySelectionRecord::contains(const QString &id) const
{
    const std::optional<QUuid> uuid = libraryRecordUUID(id);
    return uuid && (folderIds.contains(*uuid) || deckIds.contains(*uuid) || cardIds.contains(*uuid));
}

// A default-made request holds std::monostate and gives an empty id.
QString LibraryDeleteRequest::id() const
{
    if (const Folder *folder = std::get_if<Folder>(&item))
        return libraryRecordID(folder->id);
    if (const Deck *deck = std::get_if<Deck>(&item))
        return libraryRecordID(deck->id);
    return {};
}

QString LibraryDeleteRequest::title() const
{
    if (std::holds_alternative<Folder>(item))
        return QStringLiteral("Delete folder?");
    if (std::holds_alternative<Deck>(item))
        return QStringLiteral("Delete deck?");
    return QStringLiteral("Delete item?");
}

QString LibraryDeleteRequest::message() const
{
    QString name;
    QString contents;
    if (const Folder *folder = std::get_if<Folder>(&item)) {
        name = folder->name;
        // countedNoun joins number and noun, so 2 decks and 1 card read "its 2 decks and 1 card".
        contents = QStringLiteral("its ") + countedNoun(folder->deckCount(), QStringLiteral("deck"))
                   + QStringLiteral(" and ") + countedNoun(folder->cardCount(), QStringLiteral("card"));
    } else if (const Deck *deck = std::get_if<Deck>(&item)) {
        name = deck->title;
        contents = QStringLiteral("its ") + countedNoun(deck->cardCount(), QStringLiteral("card"));
    } else {
        // With no item there is nothing to confirm, so the message is empty, although title()
        // still returns a generic question.
        return {};
    }
    // The pieces are joined with + instead of arg(), so a name containing "%1" stays as typed.
    return isolatedUserText(name) + QStringLiteral(" moves to the Archive with ") + contents
           + QStringLiteral(". You can restore it, or delete it for good, from there.");
}

} // namespace tavrel
