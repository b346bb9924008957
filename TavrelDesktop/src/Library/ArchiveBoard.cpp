/*
 * Turns the archive view model's items, counts and error into texts and maps for QML, and passes
 * restore, purge and empty requests back to it. The board keeps no list of its own: reads go to
 * the view model, whose change signals are forwarded as the board's. Items are addressed by their
 * text identifier, which is looked up afresh for each request. After a change the board checks for
 * an error and, if there is one, reloads without losing the message.
 */
#include "Library/ArchiveBoard.h"

#include "Foundation/SentenceText.h"
#include "App/AppContainer.h"
#include "Library/LibraryRecords.h"
#include "ViewModels/Library/ArchiveViewModel.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include <QLocale>
#include <QVariantMap>

namespace tavrel {

namespace {

QString archiveBoardDeletedLine(const QDateTime &archivedAt)
{
    const QLocale locale;
    // The day and the time both come from the converted value: 23:30 UTC on May 3 reads as May 4,
    // 01:30 in a zone two hours ahead. The order of the date parts is fixed, while the time
    // follows the locale's short format.
    const QDateTime local = archivedAt.toLocalTime();
    return QStringLiteral("Deleted %1, %2")
        .arg(locale.toString(local.date(), QStringLiteral("MMM d, yyyy")), locale.toString(local.time(), QLocale::ShortFormat));
}

} // namespace

ArchiveBoard::ArchiveBoard(std::unique_ptr<ArchiveViewModel> viewModel, QObject *parent)
    : QObject(parent), m_viewModel(std::move(viewModel))
{
    // The unique_ptr is the sole owner. A QObject parent would also delete the view model,
    // destroying it twice.
    m_viewModel->setParent(nullptr);
    connect(m_viewModel.get(), &ArchiveViewModel::itemsChanged, this, &ArchiveBoard::itemsChanged);
    connect(m_viewModel.get(), &ArchiveViewModel::errorMessageChanged, this, &ArchiveBoard::errorMessageChanged);
}

// Defined here because the header merely forward-declares ArchiveViewModel, and the unique_ptr
// needs the complete type to delete it.
ArchiveBoard::~ArchiveBoard() = default;

std::unique_ptr<ArchiveBoard> ArchiveBoard::make(const AppContainer &container, std::function<void()> onLibraryChanged)
{
    return std::make_unique<ArchiveBoard>(container.makeArchiveViewModel(std::move(onLibraryChanged)));
}

QVariantList ArchiveBoard::items() const
{
    QVariantList list;
    for (const ArchivedItem &item : m_viewModel->items()) {
        const bool folder = item.kind == ArchivedItem::Kind::folder;
        list.append(QVariantMap{
            {QStringLiteral("id"), libraryRecordID(item.id)},
            {QStringLiteral("kind"), rawValue(item.kind)},
            {QStringLiteral("kindTitle"), folder ? tr("Folder") : tr("Deck")},
            {QStringLiteral("name"), item.name},
            {QStringLiteral("symbolName"), item.symbolName},
            {QStringLiteral("accent"), rawValue(item.accent)},
            {QStringLiteral("detail"), ArchiveViewModel::itemDetail(item)},
            {QStringLiteral("deletedLine"), archiveBoardDeletedLine(item.archivedAt)},
            {QStringLiteral("restoreHelp"), tr("Put “%1” back in the library").arg(isolatedUserText(item.name))},
            {QStringLiteral("purgeHelp"), tr("Destroy “%1” and everything in it").arg(isolatedUserText(item.name))},
        });
    }
    return list;
}

bool ArchiveBoard::isEmpty() const
{
    return m_viewModel->isEmpty();
}

QString ArchiveBoard::countLine() const
{
    if (m_viewModel->isEmpty())
        return tr("Nothing deleted");
    const qsizetype itemCount = m_viewModel->items().size();
    std::int64_t cardCount = 0;
    // Two items holding 30 and 7 cards add up to 37.
    for (const ArchivedItem &item : m_viewModel->items())
        cardCount += item.cardCount;
    return countedNoun(itemCount, QStringLiteral("item")) + QStringLiteral(" · ") + countedNoun(cardCount, QStringLiteral("card"));
}

QString ArchiveBoard::emptyMessage() const
{
    return countedText(m_viewModel->items().size(),
                       tr("The %1 archived item and its cards will be gone for good. This cannot be undone."),
                       tr("All %1 archived items and their cards will be gone for good. This cannot be undone."));
}

QString ArchiveBoard::errorMessage() const
{
    return m_viewModel->errorMessage().value_or(QString());
}

void ArchiveBoard::setErrorMessage(const QString &text)
{
    // Empty text is stored as no error at all. reloadAfterFailure tests whether a message is
    // present, not what it says, so a stored empty string would count as a failure.
    m_viewModel->setErrorMessage(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

void ArchiveBoard::reload()
{
    m_viewModel->reload();
}

// The result points into the view model's list and holds until that list next changes. Text that
// is not an identifier, or one no longer in the archive, gives null, and callers then do nothing.
const ArchivedItem *ArchiveBoard::find(const QString &id) const
{
    const auto uuid = libraryRecordUUID(id);
    if (!uuid)
        return nullptr;
    for (const ArchivedItem &item : m_viewModel->items())
        if (item.id == *uuid)
            return &item;
    return nullptr;
}

void ArchiveBoard::reloadAfterFailure()
{
    if (!m_viewModel->errorMessage())
        return;
    // The sentence stays for the alert while the list is read again.
    const auto message = m_viewModel->errorMessage();
    m_viewModel->reload();
    // Put back after the reload, so this sentence wins over whatever the reload left as the error.
    m_viewModel->setErrorMessage(message);
}

void ArchiveBoard::restore(const QString &id)
{
    if (const ArchivedItem *item = find(id)) {
        // The view model may change its list while restoring, so it is given a copy rather than a
        // reference into that list.
        const ArchivedItem copy = *item;
        m_viewModel->restore(copy);
        reloadAfterFailure();
    }
}

void ArchiveBoard::purge(const QString &id)
{
    if (const ArchivedItem *item = find(id)) {
        // Copied for the same reason as in restore: purging may remove the very element that the
        // pointer refers to.
        const ArchivedItem copy = *item;
        m_viewModel->purge(copy);
        reloadAfterFailure();
    }
}

void ArchiveBoard::emptyArchive()
{
    m_viewModel->emptyArchive();
    reloadAfterFailure();
}

QString ArchiveBoard::purgeMessage(const QString &id) const
{
    const ArchivedItem *item = find(id);
    if (!item)
        return {};
    // Both values go into one arg call, which fills the places in a single pass, so a name that
    // contains "%2" is shown as written.
    return tr("“%1” and its %2 will be gone for good. This cannot be undone.")
        .arg(isolatedUserText(item->name), ArchiveViewModel::itemDetail(*item));
}

} // namespace tavrel
