/*
 * Holds the archive's items and sends restoring, purging and emptying through perform. There a
 * change that succeeds clears the message, reads the list again and then calls the library
 * callback, while one that throws leaves the list as it was and sets the message.
 */
#include "ViewModels/Library/ArchiveViewModel.h"

#include "Foundation/PublishedValue.h"
#include "ViewModels/Library/LibraryEditTexts.h"

#include <utility>

namespace tavrel {

ArchiveViewModel::ArchiveViewModel(LoadArchiveUseCase loadArchive, RestoreArchivedItemUseCase restoreItem,
                                   PurgeArchivedItemUseCase purgeItem, EmptyArchiveUseCase emptyArchive,
                                   std::function<void()> onLibraryChanged, QObject *parent)
    : QObject(parent)
    , m_loadArchive(std::move(loadArchive))
    , m_restoreItem(std::move(restoreItem))
    , m_purgeItem(std::move(purgeItem))
    , m_emptyArchive(std::move(emptyArchive))
    , m_onLibraryChanged(std::move(onLibraryChanged))
{
    // Assigned without a signal, because nothing can be connected to the object yet.
    m_items = m_loadArchive.execute();
}

void ArchiveViewModel::setErrorMessage(std::optional<QString> message)
{
    publishValue(this, m_errorMessage, std::move(message), &ArchiveViewModel::errorMessageChanged);
}

void ArchiveViewModel::setErrorMessageText(const QString &text)
{
    setErrorMessage(messageFromText(text));
}

void ArchiveViewModel::reload()
{
    publishValue(this, m_items, m_loadArchive.execute(), &ArchiveViewModel::itemsChanged);
}

void ArchiveViewModel::perform(const std::function<void()> &change)
{
    try {
        // The callers' lambdas capture by reference, which holds because the change runs before
        // perform returns; it must not be stored or deferred.
        change();
    } catch (...) {
        setErrorMessage(QStringLiteral("The library change could not be saved. Please try again."));
        return;
    }
    setErrorMessage(std::nullopt);
    // Comes before the callback, so that code reacting to the change already finds the new items
    // here.
    reload();
    if (m_onLibraryChanged)
        m_onLibraryChanged();
}

void ArchiveViewModel::restore(const ArchivedItem &item)
{
    perform([&] { m_restoreItem.execute(item); });
}

void ArchiveViewModel::purge(const ArchivedItem &item)
{
    perform([&] { (void)m_purgeItem.execute(item); });
}

void ArchiveViewModel::emptyArchive()
{
    perform([&] { m_emptyArchive.execute(); });
}

QString ArchiveViewModel::itemDetail(const ArchivedItem &item)
{
    const QString cards = countedNoun(item.cardCount, QStringLiteral("card"));
    if (item.kind == ArchivedItem::Kind::deck)
        return cards;
    return countedNoun(item.deckCount, QStringLiteral("deck")) + QStringLiteral(" \u00B7 ") + cards;
}

} // namespace tavrel
