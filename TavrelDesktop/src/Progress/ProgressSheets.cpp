/*
 * Answers QML's requests for sheet state by calling one of two maker functions stored at
 * construction, which make() binds to the application container. An empty maker yields null
 * instead of an object. What is built goes straight to the JavaScript engine, and no pointer to it
 * is kept here.
 */
#include "Progress/ProgressSheets.h"

#include "App/AppContainer.h"
#include "Progress/SyncConflictsSheetModel.h"
#include "ViewModels/CardEditor/MasteryCardListViewModel.h"
#include "ViewModels/Sync/SyncConflictListViewModel.h"

#include <QQmlEngine>

namespace tavrel {

ProgressSheets::ProgressSheets(MasteryListMaker makeMasteryList, ConflictListMaker makeConflictList, QObject *parent)
    : QObject(parent), m_makeMasteryList(std::move(makeMasteryList)), m_makeConflictList(std::move(makeConflictList))
{
}

std::unique_ptr<ProgressSheets> ProgressSheets::make(AppContainer &container)
{
    // Both makers hold the container by reference, so it has to outlive the returned object.
    return std::make_unique<ProgressSheets>(
        [&container](MasteryLevel level, qint64 totalCount) {
            return container.makeMasteryCardListViewModel(level, totalCount);
        },
        [&container] { return container.makeSyncConflictListViewModel(); });
}

MasteryCardListViewModel *ProgressSheets::makeMasteryList(const QString &level, qint64 totalCount)
{
    const MasteryLevel mastery = level == u"new" ? MasteryLevel::new_
                                 : level == u"learning" ? MasteryLevel::learning
                                                        : MasteryLevel::mastered;
    MasteryCardListViewModel *list = m_makeMasteryList ? m_makeMasteryList(mastery, totalCount).release() : nullptr;
    // Explicit JavaScript ownership lets the engine collect the list once QML drops its last
    // reference.
    if (list)
        QQmlEngine::setObjectOwnership(list, QQmlEngine::JavaScriptOwnership);
    return list;
}

SyncConflictsSheetModel *ProgressSheets::makeConflictsSheet()
{
    if (!m_makeConflictList)
        return nullptr;
    // The sheet takes over the list view model, so the two are destroyed together.
    auto *sheet = new SyncConflictsSheetModel(m_makeConflictList());
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::JavaScriptOwnership);
    return sheet;
}

} // namespace tavrel
