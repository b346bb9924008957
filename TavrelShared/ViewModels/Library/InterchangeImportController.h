#pragma once

// One file import from the picked file to the stored library: the file becomes a preview, the preview
// waits for the user, and a confirmed preview is stored, leaving a summary or one error sentence. With a
// preview preparer the file is read and parsed off the main thread and only the latest selection may
// publish; without one it is read on the spot. With an applier a confirmed preview is stored off the
// main thread while the controller reports that it is importing and how far it got; cancelling stops
// it for good unless its save has begun, and then the import completes and is reported. Without one it
// is stored on the spot.

#include "LibraryLocation/Scopes/PinnedScope.h"
#include "ViewModels/Library/ImportFileReading.h"
#include "ViewModels/Library/InterchangeImporting.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class InterchangeImportController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the screen's owner over the interchange service.")
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY summaryChanged)
    Q_PROPERTY(bool isPreparingPreview READ isPreparingPreview NOTIFY isPreparingPreviewChanged)
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY isImportingChanged)
    // The share of the running import done, 0 to 1, never decreasing during one import.
    Q_PROPERTY(double importProgress READ importProgress NOTIFY importProgressChanged)
    // True after a cancel came too late to stop the running import (its save had begun), until it ends.
    Q_PROPERTY(bool isFinishing READ isFinishing NOTIFY isFinishingChanged)
    // Empty while there is nothing to report; the screen clears it when its alert closes.
    Q_PROPERTY(QString errorMessage READ errorMessageText WRITE setErrorMessageText NOTIFY errorMessageChanged)

public:
    explicit InterchangeImportController(std::shared_ptr<const InterchangeImporting> service,
                                         ImportPreviewPreparer preparePreview = {}, ImportApplier apply = {},
                                         QObject *parent = nullptr);
    ~InterchangeImportController() override;

    [[nodiscard]] const std::optional<ImportSession> &session() const { return m_session; }
    [[nodiscard]] bool hasSession() const { return m_session.has_value(); }
    [[nodiscard]] const std::optional<ImportSummary> &summary() const { return m_summary; }
    [[nodiscard]] bool hasSummary() const { return m_summary.has_value(); }
    void setSummary(std::optional<ImportSummary> summary);
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    [[nodiscard]] bool isPreparingPreview() const { return m_isPreparingPreview; }
    [[nodiscard]] bool isImporting() const { return m_isImporting; }
    [[nodiscard]] double importProgress() const { return m_importProgress; }
    [[nodiscard]] bool isFinishing() const { return m_isFinishing; }

    // Called after every successful import.
    std::function<void()> onImported;

    // The picker's files; only the first is previewed, an empty list only abandons a preparation.
    Q_INVOKABLE void handleFileSelection(const QList<QUrl> &files);
    // The picker reported an error.
    Q_INVOKABLE void handleFileSelectionFailure();
    // Ignored without a session and while an import runs.
    Q_INVOKABLE void confirmImport();
    // Drops the session; a running import stops for good and reports nothing. A running import whose
    // save has begun cannot stop: the session stays until it ends and reports what it stored.
    Q_INVOKABLE void cancel();

    // The sentence for a failed read, preview or import: the error's own when it supplies one.
    [[nodiscard]] static QString failureText(const std::exception_ptr &error);

signals:
    void sessionChanged();
    void summaryChanged();
    void errorMessageChanged();
    void isPreparingPreviewChanged();
    void isImportingChanged();
    void importProgressChanged();
    void isFinishingChanged();

private:
    void abandonPreparation();
    void previewNow(const QString &path);
    void startPreparing(const QString &path);
    void finishPreparing(std::optional<ImportSession> session, std::exception_ptr failure);
    void setSession(std::optional<ImportSession> session);
    void setPreparing(bool preparing);
    void applyNow();
    void startApplying();
    void finishApplying(const ImportSaveGate &gate, std::optional<ImportSummary> summary, std::exception_ptr failure);
    // False when the running import's save has begun, so it goes on.
    bool abandonApplying();
    void setFinishing(bool finishing);
    void setImporting(bool importing);
    void raiseImportProgress(double fraction);
    [[nodiscard]] QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    void setErrorMessageText(const QString &text);

    std::shared_ptr<const InterchangeImporting> m_service;
    ImportPreviewPreparer m_preparePreview;
    std::optional<CancellationToken> m_previewCancellation;
    ImportApplier m_apply;
    std::optional<ImportSaveGate> m_applyGate;

    std::optional<ImportSession> m_session;
    std::optional<ImportSummary> m_summary;
    std::optional<QString> m_errorMessage;
    bool m_isPreparingPreview = false;
    bool m_isImporting = false;
    double m_importProgress = 0.0;
    bool m_isFinishing = false;
};

} // namespace tavrel
