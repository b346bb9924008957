#pragma once

// One note page's editor: the editor page with its bridge and web view (which paints no background
// of its own), the image picker, the media coordinator and the note's editor session over its view
// model, made once in that order for the page. It offers the editor the one selection action of the
// notes screens, "Create card", sends the editor its theme and announces every change of the
// session as its own `changed`. The page's web view is made here and never by a view, so redrawing
// the page never reloads the editor.
//
// The host outlives its page: when the page goes, close() takes the last capture, ends the session
// and only then reports the editor's last scroll offset; whoever keeps the host lets it go after
// that. Main thread only.

#include "Editor/EditorMediaCoordinator.h"
#include "Editor/EditorWebViewPool.h"

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>

namespace tavrel {

class ImageStorage;
class PreparedEditorPage;
class RichCardEditorImagePicker;
class StudyNoteEditorSessionController;
class StudyNoteEditorSessionRegistry;
class StudyNoteEditorViewModel;

class NoteEditorHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made for one note page by NotePageServices.")
    Q_MOC_INCLUDE("ViewModels/Notes/StudyNoteEditorSessionController.h")
    Q_MOC_INCLUDE("Deck/RichCardEditorHost.h")
    Q_PROPERTY(tavrel::StudyNoteEditorSessionController *session READ session CONSTANT)
    Q_PROPERTY(tavrel::RichCardEditorImagePicker *picker READ picker CONSTANT)
    // The editor page's view; the page puts it on screen. Null for a page without one.
    Q_PROPERTY(QQuickItem *webView READ webView CONSTANT)
    Q_PROPERTY(bool isClosed READ isClosed NOTIFY closed)

public:
    static inline const QString createCardActionID = QStringLiteral("createCard");

    // The page's images are read from `images` off the main thread, for as long as the view model
    // lives. The scroll offset is the one the notes workspace kept for the note (0 when none). The
    // editor page is the one `prepared` holds when it holds one (a page never shown before, so no
    // other note's content is in it), else a new one from `makeEditor`.
    NoteEditorHost(std::unique_ptr<StudyNoteEditorViewModel> viewModel, std::shared_ptr<ImageStorage> images,
                   const EditorWebViewFactory &makeEditor, StudyNoteEditorSessionRegistry &registry,
                   double viewportOffset, QObject *parent = nullptr, PreparedEditorPage *prepared = nullptr);
    ~NoteEditorHost() override;

    [[nodiscard]] StudyNoteEditorViewModel &viewModel() const { return *m_viewModel; }
    [[nodiscard]] StudyNoteEditorSessionController *session() const { return m_session.get(); }
    [[nodiscard]] RichCardEditorImagePicker *picker() const { return m_picker.get(); }
    [[nodiscard]] QQuickItem *webView() const;
    [[nodiscard]] bool isClosed() const { return m_isClosed; }

    // "dark" or "light" to the editor page.
    Q_INVOKABLE void applyTheme(bool dark);

    // The last capture, then the session's end; `closed` follows with the editor's last scroll
    // offset. A later call only answers the offset.
    QCoro::Task<double> close();
    Q_INVOKABLE void startClosing();

signals:
    // The session or the note changed: whatever reads them redraws.
    void changed();
    // The note's stored blocks changed while it was edited; nothing else of it did.
    void blocksChanged();
    void closed(double viewportOffset);

private:
    std::unique_ptr<StudyNoteEditorViewModel> m_viewModel;
    std::unique_ptr<EditorWebView> m_editor;
    std::shared_ptr<RichCardEditorImagePicker> m_picker;
    std::unique_ptr<EditorMediaCoordinator> m_media;
    std::unique_ptr<StudyNoteEditorSessionController> m_session;
    bool m_isClosing = false;
    bool m_isClosed = false;
    bool m_isDestroying = false;
};

} // namespace tavrel
