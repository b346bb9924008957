#pragma once

// One open study note's editor page and its view model: seeds the page with the note once it is
// ready, hands every document the page reports to the view model, captures the page's document on
// request through a chain that runs one capture at a time in the order asked, re-seeds the page when
// the view model merged in what another writer stored, offers selection actions and passes the user's
// choices and image previews to the note screen, and keeps the page's scroll position. It is also the
// note screen's way to the note's title, properties, tags, folder, linked decks, outline, links and
// excerpts. Lives on the main thread; the view model, the bridge, the media coordinator and the
// registry outlive it.

#include "CardContent/CardContentDocument.h"
#include "Editor/Sessions/EditorSessionBase.h"
#include "Notes/NoteCardDraftBuilder.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteExcerpt.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteLinkIndex.h"
#include "Notes/StudyNoteOutline.h"
#include "Notes/StudyNoteProperties.h"
#include "Notes/StudyNoteSummary.h"
#include "Notes/StudyNoteTag.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace tavrel {

class StudyNoteEditorSessionController;
class StudyNoteEditorViewModel;

// One capture of a note editor's chain; named, not file-local, since coroutine frames hold it.
namespace notesessiondetail {
struct CaptureLink;
}

// Every note editor session the application has open, in the order they were opened, so that all of
// them can be captured before the application quits. The application owns one for the whole run;
// each session registers itself when it is made. Main thread only.
class StudyNoteEditorSessionRegistry {
public:
    // Whether any registered session still exists.
    [[nodiscard]] bool hasLiveSessions() const;
    // Captures every ready session, one after another in the order they were opened; a failed or timed
    // out capture does not stop the others, and sessions that are not ready are skipped. True when every
    // capture that ran was written.
    QCoro::Task<bool> flushAll();

private:
    friend class StudyNoteEditorSessionController;
    void add(StudyNoteEditorSessionController *session);
    // Drops the entries of sessions that are gone, and the given session's own.
    void removeGone(const StudyNoteEditorSessionController *leaving = nullptr);

    std::vector<QPointer<StudyNoteEditorSessionController>> m_sessions;
};

class StudyNoteEditorSessionController final : public EditorSessionBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the note page for one open note.")
    Q_PROPERTY(QString title READ title NOTIFY changed)

public:
    static inline const QString captureFailureMessage =
        QStringLiteral("The latest changes could not be captured from the editor.");
    // The most suggestions a link query offers.
    static constexpr int linkSuggestionLimit = 8;

    // Attaches to the bridge's, the view model's and the media coordinator's callbacks, each holding the
    // session weakly, and registers the session last. The scroll offset is the one the page's host
    // remembered for the note.
    StudyNoteEditorSessionController(StudyNoteEditorViewModel &viewModel, EditorBridge &bridge,
                                     EditorMediaCoordinator &media, StudyNoteEditorSessionRegistry &registry,
                                     double viewportOffset = 0, QObject *parent = nullptr);
    ~StudyNoteEditorSessionController() override;

    // Published state, besides the shared one.
    [[nodiscard]] const std::optional<ImagePreviewRequest> &imagePreviewRequest() const { return m_imagePreviewRequest; }
    [[nodiscard]] const std::optional<EditorSelectionActionRequest> &selectionActionRequest() const
    {
        return m_selectionActionRequest;
    }
    // The page's last known scroll offset, for the next session of the same note.
    [[nodiscard]] double viewportOffset() const { return m_viewportOffset; }

    // The actions offered on a text selection: sent to a ready page when they change, else at ready.
    [[nodiscard]] const QList<EditorSelectionAction> &selectionActions() const { return m_selectionActions; }
    void setSelectionActions(QList<EditorSelectionAction> actions);

    // Captures the page's document after every capture asked for earlier; true when it was captured
    // and written. False at once before the page is ready, without asking the page.
    QCoro::Task<bool> flush();
    // The same, for callers that do not wait.
    Q_INVOKABLE void scheduleFlush();
    // Captures a last time, whatever that gives, then leaves store synchronisation and the registry and
    // lets go of the images that never reached the note.
    QCoro::Task<void> close();

    // The page announced itself before this session attached to it (a page started ahead of use):
    // it will not announce itself again, so the session starts as if it had.
    void handlePageAlreadyReady() { handleReady(); }

    // Scrolls the page to a block.
    void revealBlock(const QUuid &blockID);
    // Puts the page's caret at the end of the note's first block (its title) and the keys there.
    void focusEditor();
    // The published request, which is cleared.
    std::optional<ImagePreviewRequest> takeImagePreviewRequest();
    std::optional<EditorSelectionActionRequest> takeSelectionActionRequest();
    // A previewed image's bytes; nothing when the media store cannot give them.
    [[nodiscard]] std::optional<QByteArray> imageData(const QUuid &attachmentID) const;

    // The selection as seen by the note. From the anchor to the head as reported (not reordered); a block selection spans its first block
    // from its start to the end of its last block. None for a caret, a node or no selection.
    [[nodiscard]] std::optional<StudyNoteTextRange> selectedTextRange() const;
    [[nodiscard]] std::optional<StudyNoteExcerpt> selectionExcerpt() const;
    // The excerpt of the outline section holding the block; none when no section holds it.
    [[nodiscard]] std::optional<StudyNoteExcerpt> sectionExcerpt(const QUuid &blockID) const;
    [[nodiscard]] QSet<QUuid> blocksInSection(const QUuid &blockID) const;

    // The note. Every metadata change saves the note and then announces `changed`.
    [[nodiscard]] QString title() const;
    [[nodiscard]] const StudyNoteDocument &persistedDocument() const;
    [[nodiscard]] StudyNoteProperties properties() const;
    // Saves only a value that differs; announces the change either way.
    void setProperties(const StudyNoteProperties &properties);
    [[nodiscard]] QList<StudyNoteTag> tags() const;
    [[nodiscard]] QList<StudyNoteTag> tagSuggestions() const;
    // Saves only a valid tag the note does not carry under the same normalised name.
    Q_INVOKABLE void addTag(const QString &text);
    Q_INVOKABLE void removeTag(const QString &normalizedName);
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const;
    [[nodiscard]] std::optional<StudyNoteLinkTarget> folderTarget() const;
    void moveToFolder(const std::optional<QUuid> &folderID);
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const;
    [[nodiscard]] QList<StudyNoteLinkTarget> linkedDeckTargets() const;
    [[nodiscard]] bool isDeckLinked(const QUuid &deckID) const;
    void toggleLinkedDeck(const QUuid &deckID);
    [[nodiscard]] QList<StudyNoteSection> outlineSections() const;
    [[nodiscard]] QList<StudyNoteCardDraft> clozeDrafts() const;
    [[nodiscard]] StudyNoteLinkGraph linkGraph() const;
    [[nodiscard]] QList<StudyNoteSummary> linkSuggestions(const QString &query) const;
    // The note a link names, made first when none has that title; none when that failed.
    std::optional<QUuid> createNoteFromLink(const QString &target);
    // Renames the note and shows the page the note as renamed; answers how many other notes had their
    // links rewritten, none when the rename failed (the page keeps what it shows, the failure text is
    // the status line).
    std::optional<int> rename(const QString &newTitle);

signals:
    // Each emitted only when its value changed.
    void imagePreviewRequestChanged();
    void selectionActionRequestChanged();
    // The note or what the session shows of it changed: screens reading it redraw.
    void changed();
    // The note's stored blocks changed while the page was edited (typing written, a merge): the word
    // count, the hints and the outline read them again; the rest of the note is as it was.
    void blocksChanged();

private:
    friend class StudyNoteEditorSessionRegistry;

    void handleReady();
    void handleEditorDocument(const CardSideDocument &document);
    // Seeds the page's front side with the view model's surface; a failure is dropped.
    void initializeEditor();
    // When the view model merged a document the page does not show yet.
    void reseedIfNeeded();
    void restoreViewportIfScrolled();
    void sendSelectionActions();

    // Appends one capture to the chain and answers its link.
    [[nodiscard]] std::shared_ptr<notesessiondetail::CaptureLink> enqueueCapture();
    static QCoro::Task<void> runCapture(QPointer<StudyNoteEditorSessionController> session,
                                        std::shared_ptr<notesessiondetail::CaptureLink> previous,
                                        std::shared_ptr<notesessiondetail::CaptureLink> link);
    QCoro::Task<bool> performFlush();

    void requestStoreSync();
    static QCoro::Task<void> runStoreSync(QPointer<StudyNoteEditorSessionController> session);
    // Whether the stored note moved away from what the editor's content was derived from.
    [[nodiscard]] bool storeMovedUnderEditor() const;

    void setImagePreviewRequest(std::optional<ImagePreviewRequest> request);
    void setSelectionActionRequest(std::optional<EditorSelectionActionRequest> request);

    std::optional<ImagePreviewRequest> m_imagePreviewRequest;
    std::optional<EditorSelectionActionRequest> m_selectionActionRequest;
    QList<EditorSelectionAction> m_selectionActions;
    StudyNoteEditorViewModel &m_viewModel;
    StudyNoteEditorSessionRegistry &m_registry;
    double m_viewportOffset = 0;
    std::shared_ptr<notesessiondetail::CaptureLink> m_flushChain;
    bool m_storeSyncRequested = false;
    bool m_storeSyncRunning = false;
};

} // namespace tavrel
