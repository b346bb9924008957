#pragma once

// The conflicts sheet's two lists: one row per conflict that waits for the user and one per item the
// server rejected, read from the repository when built and again after each resolution made through
// one of its detail view models, which it hands out per conflict.

#include "Sync/Conflicts/SyncConflictRepository.h"
#include "ViewModels/Sync/SyncConflictDetailViewModel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

struct SyncConflictListItem {
    QUuid id;
    QString title;
    QString kindLabel;
    QString subtitle;
    bool needsRemoteSnapshot = false;

    friend bool operator==(const SyncConflictListItem &, const SyncConflictListItem &) = default;
};

struct SyncIssueListItem {
    QUuid id;
    QString kindLabel;
    // Underscores written as blanks.
    QString code;
    QString message;

    friend bool operator==(const SyncIssueListItem &, const SyncIssueListItem &) = default;
};

// The state line of a conflict row, first rule that holds.
[[nodiscard]] QString syncConflictSubtitle(const SyncConflictSummary &summary);

class SyncConflictListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")
    // Maps {id, title, kindLabel, subtitle, needsRemoteSnapshot}.
    Q_PROPERTY(QVariantList items READ itemMaps NOTIFY itemsChanged)
    // Maps {id, kindLabel, code, message}.
    Q_PROPERTY(QVariantList issues READ issueMaps NOTIFY issuesChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    // Nothing sets it yet; empty.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    // Loads both lists before it returns. Without a repository both stay empty.
    SyncConflictListViewModel(std::shared_ptr<SyncConflictRepository> repository, std::function<void()> onResolved,
                              QObject *parent = nullptr);

    [[nodiscard]] const QList<SyncConflictListItem> &items() const { return m_items; }
    [[nodiscard]] const QList<SyncIssueListItem> &issues() const { return m_issues; }
    [[nodiscard]] bool isEmpty() const { return m_items.isEmpty() && m_issues.isEmpty(); }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    Q_INVOKABLE void reload();
    // A new detail view model for the conflict, whose success reloads this list first (while it exists)
    // and then runs its onResolved; none without a repository or once the conflict is gone.
    [[nodiscard]] std::unique_ptr<SyncConflictDetailViewModel> makeDetailViewModel(const QUuid &conflictID);

signals:
    void itemsChanged();
    void issuesChanged();
    void isEmptyChanged();
    void errorMessageChanged();

private:
    [[nodiscard]] QVariantList itemMaps() const;
    [[nodiscard]] QVariantList issueMaps() const;
    [[nodiscard]] QString errorMessageText() const { return m_errorMessage.value_or(QString()); }

    std::shared_ptr<SyncConflictRepository> m_repository;
    std::function<void()> m_onResolved;
    QList<SyncConflictListItem> m_items;
    QList<SyncIssueListItem> m_issues;
    std::optional<QString> m_errorMessage;
};

} // namespace tavrel
