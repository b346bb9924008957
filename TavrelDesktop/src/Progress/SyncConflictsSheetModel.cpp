/*
 * Keeps the selection and its detail view model in step with the conflict list. User choices
 * arrive through select(), directly or from moveSelection(), and list reloads through
 * itemsChanged; both end in refreshDetail(), which replaces the detail when needed and passes the
 * old one to retire().
 */
#include "Progress/SyncConflictsSheetModel.h"

#include "ViewModels/Sync/SyncConflictListViewModel.h"

namespace tavrel {

SyncConflictsSheetModel::SyncConflictsSheetModel(std::unique_ptr<SyncConflictListViewModel> list, QObject *parent)
    : QObject(parent), m_list(std::move(list))
{
    if (!m_list->items().isEmpty())
        m_selection = m_list->items().front().id;
    refreshDetail(true);
    connect(m_list.get(), &SyncConflictListViewModel::itemsChanged, this, [this] { refreshDetail(false); });
}

// Details are deleted here because m_list is destroyed before ~QObject would reach its children.
SyncConflictsSheetModel::~SyncConflictsSheetModel()
{
    // Held resolutions belong to the sheet that closes; nothing resumes into them.
    delete m_detail;
    qDeleteAll(m_retiring);
}

QString SyncConflictsSheetModel::selectionText() const
{
    return m_selection.isNull() ? QString() : m_selection.toString(QUuid::WithoutBraces);
}

void SyncConflictsSheetModel::select(const QString &id)
{
    const QUuid selection = QUuid::fromString(id);
    if (selection == m_selection)
        return;
    // Text that is no id has become the null id by now, which clears the selection and leaves no
    // detail.
    m_selection = selection;
    emit selectionChanged();
    refreshDetail(true);
}

void SyncConflictsSheetModel::setPendingConfirmation(const QString &resolution)
{
    if (resolution == m_pendingConfirmation)
        return;
    m_pendingConfirmation = resolution;
    emit pendingConfirmationChanged();
}

int SyncConflictsSheetModel::selectedIndex() const
{
    const QList<SyncConflictListItem> &items = m_list->items();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].id == m_selection)
            return int(i);
    return -1;
}

void SyncConflictsSheetModel::moveSelection(int step)
{
    const QList<SyncConflictListItem> &items = m_list->items();
    if (items.isEmpty())
        return;
    const int current = selectedIndex();
    // Stops at the ends without wrapping: with 3 rows, row 2 and step 1, clamp(3, 0, 2) gives 2,
    // and select() then returns early.
    const int next = current < 0 ? 0 : std::clamp(current + step, 0, int(items.size()) - 1);
    select(items[next].id.toString(QUuid::WithoutBraces));
}

void SyncConflictsSheetModel::refreshDetail(bool selectionChanged)
{
    // After a reload the pane keeps the view model it has while its conflict is still listed.
    if (!selectionChanged && m_detail && selectedIndex() >= 0)
        return;
    SyncConflictDetailViewModel *previous = m_detail;
    m_detail = nullptr;
    // After a reload that dropped the conflict this stays null while m_selection is kept, so a
    // later reload listing it again builds a new detail.
    if (!m_selection.isNull() && (selectionChanged || selectedIndex() >= 0))
        m_detail = m_list->makeDetailViewModel(m_selection).release();
    if (m_detail)
        m_detail->setParent(this);
    if (previous)
        retire(previous);
    // A confirmation asked for the old detail must not carry over to another conflict.
    if (previous != m_detail) {
        setPendingConfirmation(QString());
        emit detailChanged();
    }
}

void SyncConflictsSheetModel::retire(SyncConflictDetailViewModel *detail)
{
    // deleteLater() keeps the object alive until detailChanged has moved bindings off it.
    if (!detail->isResolving()) {
        detail->deleteLater();
        return;
    }
    m_retiring.append(detail);
    connect(detail, &SyncConflictDetailViewModel::isResolvingChanged, this, [this, detail] {
        if (detail->isResolving())
            return;
        m_retiring.removeAll(detail);
        detail->deleteLater();
    });
}

} // namespace tavrel
