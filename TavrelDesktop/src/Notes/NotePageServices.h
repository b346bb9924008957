#pragma once

// What note pages take from the opened library: each page's editor host (the note's view model,
// its editor page and session) and card view model, made when the page asks. Hosts of pages that
// went are kept here until their last capture and close have finished, so no note switch loses
// what was typed. Without an editor maker, editor pages are web views made in the asking page's
// QML engine.
//
// One spare editor page is kept started in the background, so that a note switch finds its page
// (and page process) already running instead of paying for a cold start: the next page takes it,
// and once that page is ready a new spare starts. A spare has never shown a note; a gone page's
// editor is never reused. Main thread only.

#include "Editor/EditorWebViewPool.h"
#include "Notes/NoteRelativeDate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

class QQmlEngine;

namespace tavrel {

class AppContainer;
class ImageStorage;
class NoteCardsViewModel;
class NoteEditorHost;
class NotePageModel;
class PreparedEditorPage;
class StudyNoteEditorSessionRegistry;
class StudyNoteEditorViewModel;

class NotePageServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built for the opened library by the application.")
    Q_MOC_INCLUDE("Notes/NotePageModel.h")
    Q_PROPERTY(int closingHostCount READ closingHostCount NOTIFY closingHostCountChanged)

public:
    using EditorViewModelMaker = std::function<std::unique_ptr<StudyNoteEditorViewModel>(const QUuid &noteID)>;
    using CardsMaker = std::function<std::unique_ptr<NoteCardsViewModel>(const QUuid &noteID)>;

    NotePageServices(EditorViewModelMaker makeEditorViewModel, CardsMaker makeCards, std::shared_ptr<ImageStorage> images,
                     std::shared_ptr<StudyNoteEditorSessionRegistry> registry, EditorWebViewFactory makeEditor = {},
                     QObject *parent = nullptr);
    ~NotePageServices() override;

    // Over the container's note view models and image storage, registering sessions in `registry`.
    [[nodiscard]] static std::unique_ptr<NotePageServices>
    make(const AppContainer &container, std::shared_ptr<StudyNoteEditorSessionRegistry> registry,
         QObject *parent = nullptr);

    // The dates the pages' texts are written against; now in the system's zone unless set.
    void setDates(std::function<NoteDateContext()> dates) { m_dates = std::move(dates); }

    // A page model for the note, owned by `page`, with its host starting the editor at the offset;
    // null for an id that is no identifier, a note that does not exist or no editor maker.
    Q_INVOKABLE tavrel::NotePageModel *openPage(const QString &noteID, double viewportOffset, QObject *page);

    // Takes a gone page's host, which is closing, and lets it go once it has closed.
    void keepUntilClosed(NoteEditorHost *host);
    [[nodiscard]] int closingHostCount() const { return static_cast<int>(m_closing.size()); }

    // Starts the spare editor page in `context`'s engine when none is kept yet, so the first note page
    // after start finds its page process already running (the shell asks once it has shown).
    Q_INVOKABLE void prepareSparePage(QObject *context);

    // On unless turned off; turning it off lets the waiting spare go.
    void setKeepsSparePage(bool keeps);
    [[nodiscard]] bool hasSparePage() const;
    // The spare page has announced itself.
    [[nodiscard]] bool isSparePageReady() const;

signals:
    void closingHostCountChanged();
    // A gone page's editor has taken its last capture and closed: its last scroll offset, for the
    // next page of the note.
    void viewportReported(const QString &noteId, double viewportOffset);

private:
    [[nodiscard]] EditorWebViewFactory editorMakerFor(QObject *page) const;
    // Starts a spare once the host's page is ready, so the two never start at once.
    void prepareSpareAfter(const NoteEditorHost &host, EditorWebViewFactory makeEditor, QQmlEngine *engine);
    void prepareSpare(EditorWebViewFactory makeEditor, QQmlEngine *engine);

    EditorViewModelMaker m_makeEditorViewModel;
    CardsMaker m_makeCards;
    std::shared_ptr<ImageStorage> m_images;
    std::shared_ptr<StudyNoteEditorSessionRegistry> m_registry;
    EditorWebViewFactory m_makeEditor;
    std::function<NoteDateContext()> m_dates;
    std::vector<std::unique_ptr<NoteEditorHost>> m_closing;
    bool m_keepsSparePage = true;
    std::unique_ptr<PreparedEditorPage> m_spare;
    // The engine the spare's web view was made in: only a page of that engine may take it.
    QPointer<QQmlEngine> m_spareEngine;
};

} // namespace tavrel
