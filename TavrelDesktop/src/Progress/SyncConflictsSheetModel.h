#pragma once

// The conflicts sheet's state over its list view model: the selected conflict (the first as the sheet
// opens, then only the user's choice), the detail view model of that selection, asked for when the
// selection changes or the lists reload rather than on every redraw, and the resolution that waits
// for its confirmation. A detail view model whose resolution still runs is kept until it ends.

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tavrel {

class SyncConflictDetailViewModel;
class SyncConflictListViewModel;

class SyncConflictsSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for each presentation of the conflicts sheet.")
    Q_MOC_INCLUDE("ViewModels/Sync/SyncConflictListViewModel.h")
    Q_MOC_INCLUDE("ViewModels/Sync/SyncConflictDetailViewModel.h")
    Q_PROPERTY(tavrel::SyncConflictListViewModel *list READ list CONSTANT)
    // The selected conflict's id; empty for none. A row no longer listed stays selected, unhighlighted.
    Q_PROPERTY(QString selection READ selectionText WRITE select NOTIFY selectionChanged)
    // The selected conflict's view model; null while it has none ("Select a conflict").
    Q_PROPERTY(tavrel::SyncConflictDetailViewModel *detail READ detail NOTIFY detailChanged)
    // The resolution's raw value whose confirmation is up; empty for none.
    Q_PROPERTY(QString pendingConfirmation READ pendingConfirmation WRITE setPendingConfirmation NOTIFY
                   pendingConfirmationChanged)

public:
    explicit SyncConflictsSheetModel(std::unique_ptr<SyncConflictListViewModel> list, QObject *parent = nullptr);
    ~SyncConflictsSheetModel() override;

    [[nodiscard]] SyncConflictListViewModel *list() const { return m_list.get(); }
    [[nodiscard]] QString selectionText() const;
    [[nodiscard]] SyncConflictDetailViewModel *detail() const { return m_detail; }
    [[nodiscard]] QString pendingConfirmation() const { return m_pendingConfirmation; }
    void setPendingConfirmation(const QString &resolution);
    // Detail view models still resolving after they left the pane.
    [[nodiscard]] int retiringCount() const { return int(m_retiring.size()); }

    // An id that is not one gives no selection.
    void select(const QString &id);
    // Up (-1) and Down (+1) through the listed conflicts; from no listed selection, to the first.
    Q_INVOKABLE void moveSelection(int step);
    // The row index of the selection among the listed conflicts; -1 when it is not listed.
    Q_INVOKABLE int selectedIndex() const;

signals:
    void selectionChanged();
    void detailChanged();
    void pendingConfirmationChanged();

private:
    void refreshDetail(bool selectionChanged);
    void retire(SyncConflictDetailViewModel *detail);

    std::unique_ptr<SyncConflictListViewModel> m_list;
    QUuid m_selection;
    SyncConflictDetailViewModel *m_detail = nullptr;
    QList<SyncConflictDetailViewModel *> m_retiring;
    QString m_pendingConfirmation;
};

} // namespace tavrel
