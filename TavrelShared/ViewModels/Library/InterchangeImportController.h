#pragma once

// One file import from the picked file to the stored library: the file becomes a preview, the preview
// waits for the user, and a confirmed preview is stored, leaving a summary or one error sentence. With a
// preview preparer the file is read and parsed off the main thread and only the latest selection may
// publish; without one it is read on the spot.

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
    // Empty while there is nothing to report; the screen clears it when its alert closes.
    Q_PROPERTY(QString errorMessage READ errorMessageText WRITE setErrorMessageText NOTIFY errorMessageChanged)

public:
    explicit InterchangeImportController(std::shared_ptr<const InterchangeImporting> service,
                                         ImportPreviewPreparer preparePreview = {}, QObject *parent = nullptr);
    ~InterchangeImportController() override;

    [[nodiscard]] const std::optional<ImportSession> &session() const { return m_session; }
    [[nodiscard]] bool hasSession() const { return m_session.has_value(); }
    [[nodiscard]] const std::optional<ImportSummary> &summary() const { return m_summary; }
    [[nodiscard]] bool hasSummary() const { return m_summary.has_value(); }
    void setSummary(std::optional<ImportSummary> summary);
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    [[nodiscard]] bool isPreparingPreview() const { return m_isPreparingPreview; }

    // Called after every successful import.
    std::function<void()> onImported;

    // The picker's files; only the first is previewed, an empty list only abandons a preparation.
    Q_INVOKABLE void handleFileSelection(const QList<QUrl> &files);
    // The picker reported an error.
    Q_INVOKABLE void handleFileSelectionFailure();
    Q_INVOKABLE void confirmImport();
    Q_INVOKABLE void cancel();

    // The sentence for a failed read, preview or import: the error's own when it supplies one.
    [[nodiscard]] static QString failureText(const std::exception_ptr &error);

signals:
    void sessionChanged();
    void summaryChanged();
    void errorMessageChanged();
    void isPreparingPreviewChanged();

private:
    void abandonPreparation();
    void previewNow(const QString &path);
    void startPreparing(const QString &path);
    void finishPreparing(std::optional<ImportSession> session, std::exception_ptr failure);
    void setSession(std::optional<ImportSession> session);
    void setPreparing(bool preparing);
    [[nodiscard]] QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    void setErrorMessageText(const QString &text);

    std::shared_ptr<const InterchangeImporting> m_service;
    ImportPreviewPreparer m_preparePreview;
    std::optional<CancellationToken> m_previewCancellation;

    std::optional<ImportSession> m_session;
    std::optional<ImportSummary> m_summary;
    std::optional<QString> m_errorMessage;
    bool m_isPreparingPreview = false;
};

} // namespace tavrel
