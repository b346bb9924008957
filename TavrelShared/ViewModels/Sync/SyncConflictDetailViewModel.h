#pragma once

// One conflict of the conflicts sheet: its two versions as the presenter shows them, the resolutions it
// offers with their titles and texts, and the chosen resolution carried out through the repository.
// Loads once when built; a second resolution while one runs does nothing.

#include "Sync/Conflicts/SyncConflictPresenter.h"
#include "Sync/Conflicts/SyncConflictRepository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class SyncConflictDetailViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the conflict list for one conflict.")
    Q_PROPERTY(QString conflictId READ conflictIdText CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY summaryChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY summaryChanged)
    Q_PROPERTY(bool isSettingsConflict READ isSettingsConflict NOTIFY summaryChanged)
    // {isDeleted, fields: [{label, value}], rawJSON (empty without), hasRawJSON, mediaCount}.
    Q_PROPERTY(QVariantMap localSide READ localSideMap NOTIFY localSideChanged)
    Q_PROPERTY(QVariantMap remoteSide READ remoteSideMap NOTIFY remoteSideChanged)
    // Raw values ("keepLocal", "takeServer", "saveCopy") in the order to offer them.
    Q_PROPERTY(QStringList offeredResolutions READ offeredResolutionNames NOTIFY summaryChanged)
    Q_PROPERTY(bool isResolving READ isResolving NOTIFY isResolvingChanged)
    Q_PROPERTY(bool isResolved READ isResolved NOTIFY isResolvedChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    SyncConflictDetailViewModel(QUuid conflictID, std::shared_ptr<SyncConflictRepository> repository,
                                std::function<void()> onResolved, QObject *parent = nullptr);

    [[nodiscard]] const QUuid &conflictID() const { return m_conflictID; }
    [[nodiscard]] QString conflictIdText() const;
    [[nodiscard]] const std::optional<SyncConflictSummary> &summary() const { return m_summary; }
    [[nodiscard]] const SyncConflictPresenter::Side &localSide() const { return m_localSide; }
    [[nodiscard]] const SyncConflictPresenter::Side &remoteSide() const { return m_remoteSide; }
    [[nodiscard]] bool isResolving() const { return m_isResolving; }
    [[nodiscard]] bool isResolved() const { return m_isResolved; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // "Conflict" without a summary; else the title of this device's payload, or the cloud's.
    [[nodiscard]] QString title() const;
    // The kind's label; empty without a summary.
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] bool isSettingsConflict() const;
    [[nodiscard]] QList<ConflictResolution> offeredResolutions() const;
    [[nodiscard]] QString actionTitle(ConflictResolution resolution) const;
    [[nodiscard]] bool requiresConfirmation(ConflictResolution resolution) const;
    [[nodiscard]] static QString confirmationMessage(ConflictResolution resolution);
    [[nodiscard]] static QString helpText(ConflictResolution resolution);

    // The same by raw value, for QML; an unknown value gives empty text and false.
    Q_INVOKABLE QString actionTitle(const QString &resolution) const;
    Q_INVOKABLE bool requiresConfirmation(const QString &resolution) const;
    Q_INVOKABLE QString confirmationMessage(const QString &resolution) const;
    Q_INVOKABLE QString helpText(const QString &resolution) const;
    // Starts the resolution on the main thread; an unknown value does nothing.
    Q_INVOKABLE void startResolving(const QString &resolution);

    void load();
    QCoro::Task<void> resolve(ConflictResolution resolution);

signals:
    void summaryChanged();
    void localSideChanged();
    void remoteSideChanged();
    void isResolvingChanged();
    void isResolvedChanged();
    void errorMessageChanged();

private:
    [[nodiscard]] QVariantMap localSideMap() const;
    [[nodiscard]] QVariantMap remoteSideMap() const;
    [[nodiscard]] QStringList offeredResolutionNames() const;
    [[nodiscard]] QString errorMessageText() const { return m_errorMessage.value_or(QString()); }

    QUuid m_conflictID;
    std::shared_ptr<SyncConflictRepository> m_repository;
    std::function<void()> m_onResolved;
    std::optional<SyncConflictSummary> m_summary;
    std::optional<JSONValue> m_titlePayload;
    SyncConflictPresenter::Side m_localSide;
    SyncConflictPresenter::Side m_remoteSide;
    bool m_isResolving = false;
    bool m_isResolved = false;
    std::optional<QString> m_errorMessage;
};

// A side as QML reads it.
[[nodiscard]] QVariantMap syncConflictSideMap(const SyncConflictPresenter::Side &side);
// The payload a conflict is titled by: this device's when it has one, else the cloud's.
[[nodiscard]] std::optional<JSONValue> syncConflictTitlePayload(const SyncConflictDetail &detail);

} // namespace tavrel
