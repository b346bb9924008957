/*
 * Keeps the text of an open note and its stored copy in step. Editor changes land in m_surface and
 * go through persistSurface, which turns the difference from m_editorBase into block operations,
 * writes them and then moves the baselines forward. Metadata edits take a separate path: each
 * changes a copy of the persisted note and hands it to saveMetadata. Both paths raise m_isWriting
 * around the repository call, so that storeDidChange can tell this object's own writes from those
 * of other writers. Outlines, drafts and excerpts are read from m_persisted, not from the text
 * still on screen.
 */
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include "Foundation/PublishedValue.h"
#include "Media/MediaOwner.h"
#include "Media/MediaStore.h"
#include "Notes/StudyNoteEditRebase.h"
#include "Notes/StudyNoteRepository.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <utility>

namespace tavrel {

namespace {

constexpr qsizetype kNoteEditorLinkSuggestionLimit = 8;
// Images imported into an editor and never written into the note are purged after this long.
constexpr qint64 kNoteEditorOrphanGraceSeconds = 300;

} // namespace

// Lives exactly as long as the view model; store reports hold it weakly.
struct StudyNoteEditorViewModel::Liveness {
    // Set to null by the destructor, so code that has locked the shared pointer must still test
    // this field before using it.
    StudyNoteEditorViewModel *viewModel = nullptr;
};

const QString &StudyNoteEditorViewModel::saveFailedMessage()
{
    static const QString message =
        QStringLiteral("This note could not be saved on this device. Your latest changes are still on screen.");
    return message;
}

const QString &StudyNoteEditorViewModel::unlinkableTitleMessage()
{
    static const QString message = QStringLiteral("A note title can't contain #, |, [[ or ]], or end with ].");
    return message;
}

std::unique_ptr<StudyNoteEditorViewModel> StudyNoteEditorViewModel::create(
    const QUuid &noteID, std::shared_ptr<StudyNoteRepository> repository, std::shared_ptr<MediaStore> mediaStore,
    std::shared_ptr<StudyNoteLinkDirectory> directory, std::function<QDateTime()> now, QObject *parent)
{
    // Read before the repository pointer is moved into the constructor call below.
    std::optional<StudyNoteDocument> document = repository->document(noteID);
    if (!document)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<StudyNoteEditorViewModel>(
        new StudyNoteEditorViewModel(noteID, std::move(repository), std::move(mediaStore), std::move(directory),
                                     std::move(now), std::move(*document), parent));
}

// Members are initialised in the order the header declares them, not the order written here. The
// use cases copy from m_repository and m_now, and m_editorBase copies m_surface, so those members
// must stay declared ahead of their users. The parameters repository and now are already moved
// from by then, which is why the members are used instead.
StudyNoteEditorViewModel::StudyNoteEditorViewModel(const QUuid &noteID, std::shared_ptr<StudyNoteRepository> repository,
                                                   std::shared_ptr<MediaStore> mediaStore,
                                                   std::shared_ptr<StudyNoteLinkDirectory> directory,
                                                   std::function<QDateTime()> now, StudyNoteDocument document,
                                                   QObject *parent)
    : QObject(parent), m_noteID(noteID),
      // Derived from the first block, as after every write: the store does not keep titles.
      m_title(document.title()), m_repository(std::move(repository)), m_mediaStore(std::move(mediaStore)),
      m_directory(std::move(directory)), m_now(std::move(now)), m_linkGraphUseCase(m_repository),
      m_renameUseCase(m_repository, m_now), m_createNoteFromLinkUseCase(m_repository, m_now), m_persisted(document),
      m_metadataBaseline(m_repository->editBaseline(noteID)), m_surface{document.cardBlocks()}, m_storeBase(document),
      m_editorBase(m_surface), m_committedMediaIDs(referencedMediaIDs(document)),
      m_liveness(std::make_shared<Liveness>(Liveness{this}))
{
    // Runs in the body because the callback takes a weak pointer to m_liveness, the last member to
    // be initialised.
    observeStore();
}

StudyNoteEditorViewModel::~StudyNoteEditorViewModel()
{
    // Unregister first, then make reports already posted to this thread find nothing.
    m_storeObservation.reset();
    m_liveness->viewModel = nullptr;
}

QSet<QUuid> StudyNoteEditorViewModel::referencedMediaIDs(const StudyNoteDocument &document)
{
    // A set, so an image used in several blocks counts once and its owner is attached or detached
    // once.
    QSet<QUuid> ids;
    for (const StudyNoteBlock &block : document.blocks())
        ids.unite(block.block.kind.referencedMediaIDs());
    return ids;
}

void StudyNoteEditorViewModel::setTitle(const QString &title)
{
    publishValue(this, m_title, title, &StudyNoteEditorViewModel::titleChanged);
}

void StudyNoteEditorViewModel::setStatusMessage(std::optional<QString> message)
{
    publishValue(this, m_statusMessage, std::move(message), &StudyNoteEditorViewModel::statusMessageChanged);
}

// MARK: - Writing editor content

bool StudyNoteEditorViewModel::persistSurface(bool force)
{
    // The flag is part of the test because an unchanged surface is not enough: after another
    // writer has been noticed, even a call without new typing must look at the store again.
    if (!force && !m_needsStoreSync && m_surface == m_editorBase)
        return true;

    // Read afresh on each attempt, because the decision below compares the store as it is now with
    // m_storeBase. A note that is gone gives true: there is nothing to write to, and no failure is
    // published.
    std::optional<StudyNoteDocument> stored = m_repository->document(m_noteID);
    if (!stored)
        return true;

    if (!force && StudyNoteEditRebase::storeDocumentChanged(m_storeBase, *stored)) {
        // Another writer moved the blocks: the session merges with a forced call.
        m_needsStoreSync = true;
        // True here means that nothing failed, not that the text was written. The surface and both
        // baselines stay as they are, so the forced call still sees the whole editor change.
        return true;
    }

    StudyNoteEditRebase::Outcome outcome;
    try {
        // A three-way merge. The step from m_editorBase to m_surface is what the user changed, and
        // the step from m_storeBase to the stored document is what others changed. For example,
        // with a base of one paragraph, a second paragraph typed here and a third stored
        // elsewhere, the two additions arrive as separate differences instead of one side looking
        // like a deletion of the other.
        outcome = StudyNoteEditRebase::rebase(m_editorBase.blocks, m_storeBase, m_surface.blocks, *stored, m_now(),
                                              [] { return QUuid::createUuid(); });
    } catch (const std::exception &) {
        setStatusMessage(saveFailedMessage());
        return false;
    }

    if (!outcome.operations.isEmpty()) {
        // Raised only around the repository call and lowered on the failure path too. Left up, it
        // would make storeDidChange ignore every later change by other writers.
        m_isWriting = true;
        try {
            m_repository->applyBlockOperations(outcome.operations, m_noteID);
        } catch (const std::exception &) {
            m_isWriting = false;
            setStatusMessage(saveFailedMessage());
            return false;
        }
        m_isWriting = false;
    }

    // Cleared only once the merge and any write have succeeded, so a failed attempt leaves the
    // request for a sync standing.
    m_needsStoreSync = false;

    // Nothing to write and nothing merged in: the baselines catch up with the store, without a
    // reload, a media pass or blocksChanged.
    if (outcome.operations.isEmpty() && !outcome.rebased) {
        m_storeBase = std::move(*stored);
        m_editorBase = m_surface;
        setStatusMessage(std::nullopt);
        return true;
    }

    // The operations were applied inside the store, so the result is read back and becomes the new
    // base, instead of being assumed equal to the surface.
    reloadPersisted();
    m_storeBase = m_persisted;
    if (outcome.rebased) {
        CardSideDocument merged{m_persisted.cardBlocks()};
        if (merged != m_surface) {
            m_surface = std::move(merged);
            // Set only when the merged content differs from what the editor shows. When both are
            // equal the editor can keep its document untouched.
            m_editorNeedsReseed = true;
        }
    }
    m_editorBase = m_surface;
    setTitle(m_persisted.title());
    // Must follow reloadPersisted, since it compares the images in m_persisted with those
    // committed earlier.
    reconcileMedia();
    setStatusMessage(std::nullopt);
    emit blocksChanged();
    return true;
}

bool StudyNoteEditorViewModel::persist(CardSideDocument document)
{
    // The surface is replaced before the write is tried, so after a failure the latest text is
    // still here for persistNow to retry.
    m_surface = std::move(document);
    return persistSurface(true);
}

bool StudyNoteEditorViewModel::persistNow()
{
    return persistSurface(true);
}

bool StudyNoteEditorViewModel::storeHasChanged() const
{
    const std::optional<StudyNoteDocument> stored = m_repository->document(m_noteID);
    return stored && StudyNoteEditRebase::storeDocumentChanged(m_storeBase, *stored);
}

bool StudyNoteEditorViewModel::takeEditorNeedsReseed()
{
    return std::exchange(m_editorNeedsReseed, false);
}

void StudyNoteEditorViewModel::reloadPersisted()
{
    std::optional<StudyNoteDocument> stored = m_repository->document(m_noteID);
    if (!stored)
        return;
    // The document and its edit baseline are replaced together, because saveMetadata sends a copy
    // of this note along with that baseline. m_storeBase is not touched, so blocks another writer
    // stored are still seen as a change by persistSurface.
    m_persisted = std::move(*stored);
    m_metadataBaseline = m_repository->editBaseline(m_noteID);
}

bool StudyNoteEditorViewModel::followStoredMetadata()
{
    std::optional<StudyNoteDocument> stored = m_repository->document(m_noteID);
    // Compares the note record alone; a change to blocks only gives false here and is left to
    // storeHasChanged and the merge.
    if (!stored || stored->note() == m_persisted.note())
        return false;
    // The new metadata is joined to the old blocks, so outlines and excerpts do not jump ahead of
    // the text merge.
    m_persisted = StudyNoteDocument(stored->note(), m_persisted.blocks());
    m_metadataBaseline = m_repository->editBaseline(m_noteID);
    emit noteChanged();
    return true;
}

void StudyNoteEditorViewModel::reconcileMedia()
{
    const QSet<QUuid> referenced = referencedMediaIDs(m_persisted);
    const MediaOwner noteOwner = MediaOwner::studyNote(m_noteID);
    const MediaOwner draftOwner = MediaOwner::studyNoteDraft(m_noteID);
    bool failed = false;
    // Each change is tried on its own, so one refusal does not hold back the others.
    const auto attempt = [&failed](const std::function<void()> &change) {
        try {
            change();
        } catch (const std::exception &) {
            failed = true;
        }
    };
    // New note owners are attached before the draft owners are detached further down, so an image
    // moving from draft to committed has an owner throughout.
    for (const QUuid &id : referenced) {
        if (!m_committedMediaIDs.contains(id))
            attempt([&] { m_mediaStore->attach(id, noteOwner); });
    }
    // as_const keeps the loop from making a deep copy of the implicitly shared set.
    for (const QUuid &id : std::as_const(m_committedMediaIDs)) {
        if (!referenced.contains(id))
            attempt([&] { m_mediaStore->detach(id, noteOwner); });
    }
    // An id whose draft owner could not be detached stays a draft, so that the next reconciliation or
    // the editor's close detaches it; dropped, it would keep the attachment owned for ever.
    QSet<QUuid> stillDrafts;
    for (const QUuid &id : referenced) {
        if (!m_draftMediaIDs.contains(id))
            continue;
        bool detached = true;
        try {
            m_mediaStore->detach(id, draftOwner);
        } catch (const std::exception &) {
            detached = false;
            failed = true;
        }
        if (!detached)
            stillDrafts.insert(id);
    }
    // With A and B referenced, drafts A, B and C, and a failed detach of B, the subtraction leaves
    // C and the union gives B and C. C was imported but is not in the stored note, so it remains a
    // draft until it is written or the editor closes.
    m_draftMediaIDs.subtract(referenced);
    m_draftMediaIDs.unite(stillDrafts);
    // Moves on only when every change succeeded. After a failure the old set stays, so the next
    // pass works out the same differences and tries them again.
    if (!failed)
        m_committedMediaIDs = referenced;
}

// MARK: - Metadata

void StudyNoteEditorViewModel::saveMetadata(StudyNote note)
{
    note.metadataUpdatedAt = m_now();
    m_isWriting = true;
    try {
        m_repository->saveNote(note, m_metadataBaseline);
    } catch (const std::exception &) {
        m_isWriting = false;
        setStatusMessage(saveFailedMessage());
        return;
    }
    // m_isWriting is still up during this reload and the noteChanged signal, so a store report
    // that arrives on this thread meanwhile is not passed on as a foreign change.
    reloadPersisted();
    setStatusMessage(std::nullopt);
    emit noteChanged();
    m_isWriting = false;
}

const StudyNoteProperties &StudyNoteEditorViewModel::properties() const
{
    return m_persisted.note().properties;
}

void StudyNoteEditorViewModel::setProperties(const StudyNoteProperties &properties)
{
    // Leaving early avoids a write and a new metadataUpdatedAt for a value that did not change.
    if (properties == m_persisted.note().properties)
        return;
    // Edits a copy: m_persisted changes only through the reload after a successful save, so a
    // refused save leaves the old values showing.
    StudyNote note = m_persisted.note();
    note.properties = properties;
    saveMetadata(std::move(note));
}

const QList<StudyNoteTag> &StudyNoteEditorViewModel::tags() const
{
    return m_persisted.note().tags;
}

void StudyNoteEditorViewModel::addTag(const QString &text)
{
    const StudyNoteTag tag = StudyNoteTag::make(text);
    // Duplicates are judged by normalizedName, not by the text as typed.
    if (!tag.isValid() || StudyNoteTag::contains(tag.normalizedName, tags()))
        return;
    StudyNote note = m_persisted.note();
    StudyNoteTag::appendUnique(tag, note.tags);
    saveMetadata(std::move(note));
}

void StudyNoteEditorViewModel::removeTag(const QString &normalizedName)
{
    if (!StudyNoteTag::contains(normalizedName, tags()))
        return;
    StudyNote note = m_persisted.note();
    StudyNoteTag::remove(normalizedName, note.tags);
    saveMetadata(std::move(note));
}

QList<StudyNoteTag> StudyNoteEditorViewModel::tagSuggestions() const
{
    QSet<QString> carried;
    for (const StudyNoteTag &tag : tags())
        carried.insert(tag.normalizedName);
    QList<StudyNoteTag> suggestions;
    for (const StudyNoteTag &tag : m_repository->allTags()) {
        if (!carried.contains(tag.normalizedName))
            suggestions.append(tag);
    }
    return suggestions;
}

bool StudyNoteEditorViewModel::isDeckLinked(const QUuid &deckID) const
{
    return m_persisted.note().linkedDeckIDs.contains(deckID);
}

void StudyNoteEditorViewModel::toggleLinkedDeck(const QUuid &deckID)
{
    // Removing and adding again does not restore the position: with decks A, B, C, toggling A
    // gives B, C, and toggling it once more gives B, C, A.
    StudyNote note = m_persisted.note();
    const qsizetype index = note.linkedDeckIDs.indexOf(deckID);
    if (index >= 0)
        note.linkedDeckIDs.removeAt(index);
    else
        note.linkedDeckIDs.append(deckID);
    saveMetadata(std::move(note));
}

QList<StudyNoteLinkTarget> StudyNoteEditorViewModel::linkedDeckTargets() const
{
    // The map serves lookup only; the loop over linkedDeckIDs decides the order of the result.
    QHash<QUuid, StudyNoteLinkTarget> byID;
    for (const StudyNoteLinkTarget &target : m_directory->deckTargets())
        byID.insert(target.id, target);
    QList<StudyNoteLinkTarget> targets;
    for (const QUuid &deckID : m_persisted.note().linkedDeckIDs) {
        const auto found = byID.constFind(deckID);
        if (found != byID.cend())
            targets.append(*found);
    }
    return targets;
}

QList<StudyNoteLinkTarget> StudyNoteEditorViewModel::deckTargets() const
{
    return m_directory->deckTargets();
}

QList<StudyNoteLinkTarget> StudyNoteEditorViewModel::folderTargets() const
{
    return m_directory->folderTargets();
}

std::optional<StudyNoteLinkTarget> StudyNoteEditorViewModel::folderTarget() const
{
    const std::optional<QUuid> &folderID = m_persisted.note().folderID;
    if (!folderID)
        return std::nullopt;
    // A folder id the directory does not list ends in the same empty answer as having no folder,
    // so callers cannot tell the two apart.
    for (const StudyNoteLinkTarget &target : m_directory->folderTargets()) {
        if (target.id == *folderID)
            return target;
    }
    return std::nullopt;
}

void StudyNoteEditorViewModel::moveToFolder(const std::optional<QUuid> &folderID)
{
    // An empty folderID takes the note out of its folder; two empty values compare equal, so a
    // note without a folder is not saved again.
    if (folderID == m_persisted.note().folderID)
        return;
    StudyNote note = m_persisted.note();
    note.folderID = folderID;
    saveMetadata(std::move(note));
}

// MARK: - Projections

QList<StudyNoteSection> StudyNoteEditorViewModel::outlineSections() const
{
    // Works on the persisted document, so typing that has not been written yet does not appear;
    // blocksChanged tells when to ask again.
    return StudyNoteOutline::sections(m_persisted);
}

QList<StudyNoteCardDraft> StudyNoteEditorViewModel::clozeDrafts() const
{
    return NoteCardDraftBuilder::clozeDrafts(m_persisted);
}

QSet<QUuid> StudyNoteEditorViewModel::blocksInSection(const QUuid &blockID) const
{
    // A block that belongs to no section gives an empty set.
    const std::optional<StudyNoteSection> section = StudyNoteOutline::section(blockID, outlineSections());
    if (!section)
        return {};
    return QSet<QUuid>(section->blockIDs.cbegin(), section->blockIDs.cend());
}

std::optional<StudyNoteExcerpt> StudyNoteEditorViewModel::excerpt(const StudyNoteTextRange &range) const
{
    return StudyNoteExcerptBuilder::excerpt(m_persisted, range);
}

std::optional<StudyNoteExcerpt> StudyNoteEditorViewModel::excerpt(const QList<QUuid> &blockIDs) const
{
    return StudyNoteExcerptBuilder::excerpt(m_persisted, blockIDs);
}

// MARK: - Links

StudyNoteLinkGraph StudyNoteEditorViewModel::linkGraph() const
{
    return m_linkGraphUseCase.execute(m_noteID);
}

QList<StudyNoteSummary> StudyNoteEditorViewModel::linkSuggestions(const QString &query) const
{
    return m_linkGraphUseCase.suggestions(query, kNoteEditorLinkSuggestionLimit);
}

std::optional<QUuid> StudyNoteEditorViewModel::createNoteFromLink(const QString &target)
{
    QUuid created;
    try {
        created = m_createNoteFromLinkUseCase.execute(target, m_persisted.note().folderID);
    } catch (const StudyNoteTitleNotLinkable &) {
        // Handled ahead of the general case, so that a title links cannot name gets its own
        // explanation.
        setStatusMessage(unlinkableTitleMessage());
        return std::nullopt;
    } catch (const std::exception &) {
        setStatusMessage(QStringLiteral("That note could not be created."));
        return std::nullopt;
    }
    setStatusMessage(std::nullopt);
    return created;
}

std::optional<int> StudyNoteEditorViewModel::rename(const QString &newTitle)
{
    int rewritten = 0;
    m_isWriting = true;
    try {
        rewritten = m_renameUseCase.execute(m_noteID, newTitle);
    } catch (const StudyNoteTitleNotLinkable &) {
        m_isWriting = false;
        setStatusMessage(unlinkableTitleMessage());
        return std::nullopt;
    } catch (const std::exception &) {
        m_isWriting = false;
        setStatusMessage(saveFailedMessage());
        return std::nullopt;
    }
    // Lowered before the merge, because persistSurface raises and lowers the flag itself.
    m_isWriting = false;
    // Merges unsaved editor text onto the note as the rename left it. When that write fails its text
    // stays up: the rename itself is done, the editor's text is not saved yet.
    const bool merged = persistSurface(true);
    // Needed even after a successful merge: persistSurface returns without reloading when it has
    // nothing to write or merge, and m_persisted would then keep the old title.
    reloadPersisted();
    setTitle(m_persisted.title());
    if (merged)
        setStatusMessage(std::nullopt);
    emit noteChanged();
    return rewritten;
}

// MARK: - Media

void StudyNoteEditorViewModel::discardDraftMedia()
{
    const MediaOwner draftOwner = MediaOwner::studyNoteDraft(m_noteID);
    for (const QUuid &id : std::as_const(m_draftMediaIDs)) {
        try {
            m_mediaStore->detach(id, draftOwner);
        } catch (const std::exception &) {
            // Left to the media store's own repair of owners.
        }
    }
    // Emptied even when some detaches failed, so a second call does not try those again.
    m_draftMediaIDs.clear();
    try {
        // The cut-off lies 300 seconds back: closing at 12:00:00 passes 11:55:00.
        m_mediaStore->purgeOrphans(m_now().addSecs(-kNoteEditorOrphanGraceSeconds));
    } catch (const std::exception &) {
        // The next close purges them.
    }
}

// MARK: - EditorDocumentOwner

CardSideDocument StudyNoteEditorViewModel::editorDocument(EditorSide side)
{
    // Answers the surface, including text not yet saved, not the persisted blocks.
    return side == EditorSide::front ? m_surface : CardSideDocument{};
}

void StudyNoteEditorViewModel::editorDidChangeDocument(const CardSideDocument &document, EditorSide side)
{
    if (side != EditorSide::front)
        return;
    m_surface = document;
    // The result can be ignored: a failure is already published as the status message, and the
    // text stays in m_surface for the next attempt.
    persistSurface(false);
}

std::optional<QUuid> StudyNoteEditorViewModel::importImage(const QByteArray &data)
{
    QUuid attachmentID;
    try {
        attachmentID = m_mediaStore->importImage(data, std::nullopt).id;
        m_mediaStore->attach(attachmentID, MediaOwner::studyNoteDraft(m_noteID));
    } catch (const std::exception &) {
        setStatusMessage(QStringLiteral("That image could not be added to this note."));
        return std::nullopt;
    }
    // Reached only when both import and attach succeeded. From here reconcileMedia turns the image
    // into a committed one once a stored block refers to it, or discardDraftMedia lets it go.
    m_draftMediaIDs.insert(attachmentID);
    setStatusMessage(std::nullopt);
    return attachmentID;
}

std::optional<QByteArray> StudyNoteEditorViewModel::imageData(const QUuid &attachmentID)
{
    try {
        // A failed read answers nothing and leaves the status message alone, unlike a failed
        // import.
        return m_mediaStore->imageData(attachmentID);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// MARK: - Store changes

void StudyNoteEditorViewModel::observeStore()
{
    // Taken once, at construction, so the callback can compare threads without touching this
    // object.
    QThread *home = thread();
    std::weak_ptr<Liveness> weakLiveness = m_liveness;
    m_storeObservation = m_repository->observeChanges(m_noteID, [home, weakLiveness] {
        if (QThread::currentThread() == home) {
            const std::shared_ptr<Liveness> liveness = weakLiveness.lock();
            if (liveness && liveness->viewModel)
                liveness->viewModel->storeDidChange();
            return;
        }
        // Read nothing of the view model here: it may be going away on its own thread.
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        // Posted to the application object, not to the view model, which could be destroyed while
        // the reporting thread is using it. The weak pointer is locked only when the posted call
        // runs, after any earlier destruction on that thread has cleared it.
        QMetaObject::invokeMethod(
            application,
            [weakLiveness] {
                const std::shared_ptr<Liveness> liveness = weakLiveness.lock();
                if (liveness && liveness->viewModel)
                    liveness->viewModel->storeDidChange();
            },
            Qt::QueuedConnection);
    });
}

void StudyNoteEditorViewModel::storeDidChange()
{
    // The store reports this view model's own writes during the write.
    if (m_isWriting || !m_onStoreChanged)
        return;
    // Only passes the news on; whether to merge the text or follow the metadata is up to the
    // handler.
    m_onStoreChanged();
}

} // namespace tavrel
