#pragma once

// One open study note while the rich editor edits it: the document as last read from the store, what
// the editor shows now, and the pair of baselines (the stored document the editor's content came from,
// and that content) from which every editor change becomes block operations, merged with whatever
// another writer stored meanwhile. Also the note's metadata edits (tags, properties, folder, linked
// decks), its rename with link rewriting, notes made from links, its link graph, and the note's images
// kept apart as draft and committed attachments. The owner of the note editor's document.
//
// Main thread only. The store may report changes from another thread; they are handled on this one.

#include "Editor/EditorDocumentOwner.h"
#include "Foundation/SyncEditBaseline.h"
#include "Notes/NoteCardDraftBuilder.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteExcerpt.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteLinkIndex.h"
#include "Notes/StudyNoteOutline.h"
#include "Notes/StudyNoteProperties.h"
#include "Notes/StudyNoteRename.h"
#include "Notes/StudyNoteSummary.h"
#include "Notes/StudyNoteTag.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class MediaStore;
class StudyNoteChangeObservation;
class StudyNoteRepository;

class StudyNoteEditorViewModel : public QObject, public EditorDocumentOwner {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString statusMessage READ statusMessageText NOTIFY statusMessageChanged)

public:
    // The one failure line of every write of the note.
    static const QString &saveFailedMessage();
    // A rename or a note from a link refused because links could not name the title.
    static const QString &unlinkableTitleMessage();

    // None when the store holds no document for the note. The view model must not outlive the store,
    // the media store or the directory.
    [[nodiscard]] static std::unique_ptr<StudyNoteEditorViewModel>
    create(const QUuid &noteID, std::shared_ptr<StudyNoteRepository> repository, std::shared_ptr<MediaStore> mediaStore,
           std::shared_ptr<StudyNoteLinkDirectory> directory, std::function<QDateTime()> now,
           QObject *parent = nullptr);
    ~StudyNoteEditorViewModel() override;

    // The attachments the document's blocks refer to.
    [[nodiscard]] static QSet<QUuid> referencedMediaIDs(const StudyNoteDocument &document);

    // Published state
    [[nodiscard]] const QUuid &noteID() const { return m_noteID; }
    [[nodiscard]] const QString &title() const { return m_title; }
    [[nodiscard]] const std::optional<QString> &statusMessage() const { return m_statusMessage; }

    // The baselines. The session writes the surface (each document the editor reports) and clears the
    // re-seed flag once it has seeded the editor.
    [[nodiscard]] const StudyNoteDocument &persisted() const { return m_persisted; }
    [[nodiscard]] const StudyNoteDocument &storeBase() const { return m_storeBase; }
    [[nodiscard]] const CardSideDocument &editorBase() const { return m_editorBase; }
    [[nodiscard]] const CardSideDocument &surface() const { return m_surface; }
    void setSurface(CardSideDocument surface) { m_surface = std::move(surface); }
    [[nodiscard]] bool needsStoreSync() const { return m_needsStoreSync; }
    [[nodiscard]] bool editorNeedsReseed() const { return m_editorNeedsReseed; }
    void setEditorNeedsReseed(bool needed) { m_editorNeedsReseed = needed; }
    [[nodiscard]] bool isWriting() const { return m_isWriting; }
    [[nodiscard]] const std::optional<SyncEditBaseline> &metadataBaseline() const { return m_metadataBaseline; }
    [[nodiscard]] const QSet<QUuid> &draftMediaIDs() const { return m_draftMediaIDs; }
    [[nodiscard]] const QSet<QUuid> &committedMediaIDs() const { return m_committedMediaIDs; }

    // Called on the main thread when another writer changed the note; set by the session.
    [[nodiscard]] const std::function<void()> &onStoreChanged() const { return m_onStoreChanged; }
    void setOnStoreChanged(std::function<void()> handler) { m_onStoreChanged = std::move(handler); }

    [[nodiscard]] const std::shared_ptr<StudyNoteRepository> &repository() const { return m_repository; }
    [[nodiscard]] const std::shared_ptr<MediaStore> &mediaStore() const { return m_mediaStore; }
    [[nodiscard]] const std::shared_ptr<StudyNoteLinkDirectory> &directory() const { return m_directory; }
    [[nodiscard]] const LoadStudyNoteLinkGraphUseCase &linkGraphUseCase() const { return m_linkGraphUseCase; }

    // Writing editor content. Each returns false only when the merge or the write failed (the failure
    // text is published and every baseline kept, so the next call retries from them).
    // Unforced, an unchanged surface costs nothing, and a store that moved under the editor is only
    // flagged (needsStoreSync) for the session's forced merge.
    bool persistSurface(bool force);
    bool persist(CardSideDocument document);
    bool persistNow();
    // Whether the stored blocks moved away from storeBase; false when the note is gone.
    [[nodiscard]] bool storeHasChanged() const;
    // Answers the re-seed flag and clears it.
    bool takeEditorNeedsReseed();
    // Re-reads the stored document and its edit baseline; a missing note changes nothing.
    void reloadPersisted();
    // Takes what another writer stored of the note's metadata (tags, properties, folder, linked decks),
    // keeping the blocks as they are; true, after noteChanged, when any of it differed.
    bool followStoredMetadata();

    // Metadata of the persisted note. Each change saves the note with a new metadataUpdatedAt and then
    // announces noteChanged; a failed save publishes the failure text and keeps the old metadata.
    void saveMetadata(StudyNote note);
    [[nodiscard]] const StudyNoteProperties &properties() const;
    void setProperties(const StudyNoteProperties &properties);
    [[nodiscard]] const QList<StudyNoteTag> &tags() const;
    // Saves only a valid tag the note does not carry yet.
    Q_INVOKABLE void addTag(const QString &text);
    Q_INVOKABLE void removeTag(const QString &normalizedName);
    // Every tag in use by notes, most used first, without the note's own.
    [[nodiscard]] QList<StudyNoteTag> tagSuggestions() const;
    [[nodiscard]] bool isDeckLinked(const QUuid &deckID) const;
    Q_INVOKABLE void toggleLinkedDeck(const QUuid &deckID);
    // The targets of the note's linked decks, in their order; decks without a target are left out.
    [[nodiscard]] QList<StudyNoteLinkTarget> linkedDeckTargets() const;
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const;
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const;
    [[nodiscard]] std::optional<StudyNoteLinkTarget> folderTarget() const;
    void moveToFolder(const std::optional<QUuid> &folderID);

    // Projections of the persisted document.
    [[nodiscard]] QList<StudyNoteSection> outlineSections() const;
    [[nodiscard]] QList<StudyNoteCardDraft> clozeDrafts() const;
    [[nodiscard]] QSet<QUuid> blocksInSection(const QUuid &blockID) const;
    [[nodiscard]] std::optional<StudyNoteExcerpt> excerpt(const StudyNoteTextRange &range) const;
    [[nodiscard]] std::optional<StudyNoteExcerpt> excerpt(const QList<QUuid> &blockIDs) const;

    // Links
    [[nodiscard]] StudyNoteLinkGraph linkGraph() const;
    // At most eight notes.
    [[nodiscard]] QList<StudyNoteSummary> linkSuggestions(const QString &query) const;
    // The note the target names, made first (in this note's folder) when no note has that title.
    std::optional<QUuid> createNoteFromLink(const QString &target);
    // Renames the note, rewrites other notes' links to it and merges the editor's unsaved content onto
    // the renamed note; answers how many other notes were rewritten, none when the rename failed (its
    // text is published). A title links could not name changes nothing and says so.
    std::optional<int> rename(const QString &newTitle);

    // When the editor closes: lets go of the images that never reached a written document, and purges
    // attachments orphaned for more than five minutes. Failures are ignored.
    void discardDraftMedia();

    // EditorDocumentOwner: the note is the front side; its back side is always empty.
    [[nodiscard]] CardSideDocument editorDocument(EditorSide side) override;
    void editorDidChangeDocument(const CardSideDocument &document, EditorSide side) override;
    [[nodiscard]] std::optional<QUuid> importImage(const QByteArray &data) override;
    [[nodiscard]] std::optional<QByteArray> imageData(const QUuid &attachmentID) override;

signals:
    void titleChanged();
    void statusMessageChanged();
    // The persisted note's metadata changed: screens reading it redraw.
    void noteChanged();
    // The persisted note's blocks changed (typing written, a merge): what counts or outlines them
    // reads them again.
    void blocksChanged();

private:
    struct Liveness;

    StudyNoteEditorViewModel(const QUuid &noteID, std::shared_ptr<StudyNoteRepository> repository,
                             std::shared_ptr<MediaStore> mediaStore, std::shared_ptr<StudyNoteLinkDirectory> directory,
                             std::function<QDateTime()> now, StudyNoteDocument document, QObject *parent);

    [[nodiscard]] QString statusMessageText() const { return m_statusMessage.value_or(QString()); }
    void setTitle(const QString &title);
    void setStatusMessage(std::optional<QString> message);
    void observeStore();
    void storeDidChange();
    void reconcileMedia();

    QUuid m_noteID;
    QString m_title;
    std::optional<QString> m_statusMessage;
    std::shared_ptr<StudyNoteRepository> m_repository;
    std::shared_ptr<MediaStore> m_mediaStore;
    std::shared_ptr<StudyNoteLinkDirectory> m_directory;
    std::function<QDateTime()> m_now;
    LoadStudyNoteLinkGraphUseCase m_linkGraphUseCase;
    RenameStudyNoteUseCase m_renameUseCase;
    CreateNoteFromLinkUseCase m_createNoteFromLinkUseCase;
    StudyNoteDocument m_persisted;
    std::optional<SyncEditBaseline> m_metadataBaseline;
    CardSideDocument m_surface;
    StudyNoteDocument m_storeBase;
    CardSideDocument m_editorBase;
    bool m_needsStoreSync = false;
    bool m_editorNeedsReseed = false;
    bool m_isWriting = false;
    std::shared_ptr<StudyNoteChangeObservation> m_storeObservation;
    std::function<void()> m_onStoreChanged;
    QSet<QUuid> m_draftMediaIDs;
    QSet<QUuid> m_committedMediaIDs;
    // Lets a store report posted from another thread find out, on this thread, whether the view
    // model still exists.
    std::shared_ptr<Liveness> m_liveness;
};

} // namespace tavrel
