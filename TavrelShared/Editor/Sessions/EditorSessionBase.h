#pragma once

// What the card and the note editor sessions share: the published state both show (selection, status
// line, busy and ready flags, media failure), the page's reports both handle alike, commands with
// their failure texts, and the capture of the page's document as a plain value. Main thread only; the
// bridge and the media coordinator outlive the session.

#include "Editor/EditorCommands.h"
#include "Editor/EditorProtocol.h"
#include "Editor/EditorSide.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace tavrel {

class EditorBridge;
class EditorMediaCoordinator;

// The status line for a failure the bridge reports.
[[nodiscard]] QString editorErrorStatusText(const EditorBridgeError &error);

// The page's current document, or nothing when the capture failed for any reason (not ready, no
// reply in time, a stale or malformed reply, a failed send). The bridge is touched only before the
// first suspension, so it may be gone by the time the capture ends.
// With `thenShow`, the page shows that side right after the capture (a card side switch); with
// `startsNextCard`, the next card's empty front (a save that moves on).
[[nodiscard]] QCoro::Task<std::optional<FlushedEditorDocument>> captureEditorDocument(
    EditorBridge &bridge, std::optional<EditorSide> thenShow = std::nullopt, bool startsNextCard = false);

class EditorSessionBase : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // The active marks of the text selection, sorted; empty otherwise.
    Q_PROPERTY(QStringList activeMarks READ activeMarkList NOTIFY selectionChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString statusMessage READ statusMessageText NOTIFY statusMessageChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(QString mediaErrorMessage READ mediaErrorMessageText NOTIFY mediaErrorMessageChanged)

public:
    static inline const QString stillLoadingMessage = QStringLiteral("The editor is still loading.");
    static inline const QString commandNotSentMessage = QStringLiteral("The editor command could not be sent.");

    [[nodiscard]] const std::optional<EditorSelection> &selection() const { return m_selection; }
    [[nodiscard]] const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    [[nodiscard]] bool isBusy() const { return m_isBusy; }
    [[nodiscard]] bool isReady() const { return m_isReady; }
    [[nodiscard]] const std::optional<QString> &mediaErrorMessage() const { return m_mediaErrorMessage; }
    // The active marks of a text selection; empty without a selection and for block or node selections.
    [[nodiscard]] QSet<QString> activeMarks() const;

    // Sends the command; the status line is cleared, or says why it could not be sent.
    void perform(const EditorCommand &command);
    // "dark" or "light".
    Q_INVOKABLE void setTheme(const QString &name);
    Q_INVOKABLE void clearMediaError();

signals:
    // Each emitted only when its value changed.
    void selectionChanged();
    void statusMessageChanged();
    void isBusyChanged();
    void isReadyChanged();
    void mediaErrorMessageChanged();

protected:
    // Attaches to the reports both sessions handle alike (the selection, image picking and pasted
    // images, the media coordinator's status and failures), each holding the session weakly.
    EditorSessionBase(EditorBridge &bridge, EditorMediaCoordinator &media, QObject *parent);

    [[nodiscard]] EditorBridge &bridge() const { return m_bridge; }

    void setSelection(std::optional<EditorSelection> selection);
    void setStatusMessage(std::optional<QString> message);
    void setBusy(bool busy);
    void setReady(bool ready);
    void setMediaErrorMessage(std::optional<QString> message);

private:
    [[nodiscard]] QStringList activeMarkList() const;
    [[nodiscard]] QString statusMessageText() const { return m_statusMessage.value_or(QString()); }
    [[nodiscard]] QString mediaErrorMessageText() const { return m_mediaErrorMessage.value_or(QString()); }

    std::optional<EditorSelection> m_selection;
    std::optional<QString> m_statusMessage;
    bool m_isBusy = false;
    bool m_isReady = false;
    std::optional<QString> m_mediaErrorMessage;
    EditorBridge &m_bridge;
    EditorMediaCoordinator &m_media;
};

} // namespace tavrel
