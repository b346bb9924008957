#pragma once

// Builds the state of the mastery card list sheet and of the sync conflicts sheet, new for each
// presentation; the sheet that asked owns what it gets and destroys it as it closes.

#include "Library/LibraryEnumerations.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tavrel {

class AppContainer;
class ImageStorage;
class MasteryCardListViewModel;
class SyncConflictListViewModel;
class SyncConflictsSheetModel;

class ProgressSheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the root controller.")
    Q_MOC_INCLUDE("ViewModels/CardEditor/MasteryCardListViewModel.h")
    Q_MOC_INCLUDE("Progress/SyncConflictsSheetModel.h")

public:
    using MasteryListMaker = std::function<std::unique_ptr<MasteryCardListViewModel>(MasteryLevel level, qint64 totalCount)>;
    using ConflictListMaker = std::function<std::unique_ptr<SyncConflictListViewModel>()>;

    ProgressSheets(MasteryListMaker makeMasteryList, ConflictListMaker makeConflictList, QObject *parent = nullptr);

    // The container's lists; a resolution refreshes the sync controller's status.
    static std::unique_ptr<ProgressSheets> make(AppContainer &container);

    // "new", "learning" or "mastered" (anything else lists mastered cards), with the count the header
    // shows. Owned by the caller.
    Q_INVOKABLE tavrel::MasteryCardListViewModel *makeMasteryList(const QString &level, qint64 totalCount);
    Q_INVOKABLE tavrel::SyncConflictsSheetModel *makeConflictsSheet();

private:
    MasteryListMaker m_makeMasteryList;
    ConflictListMaker m_makeConflictList;
};

} // namespace tavrel
