/*
 * Joins a note's editor host and its cards view model into one object for the note page. The
 * getters compute texts, chips and menu entries at each read, and signals from both sources say
 * when to read again. Making cards and renaming are coroutines that first flush the editor, then
 * check that the model and the host still exist, and report through notices. A card composition
 * keeps m_isComposing set until compositionClosed names its id. The host is given up once, through
 * handOverHost, by release or by the destructor.
 */
#include "Notes/NotePageModel.h"

#include "Deck/RichCardEditorHost.h"
#include "Editor/EditorCommands.h"
#include "Foundation/LibraryText.h"
#include "Foundation/Uuid.h"
#include "Notes/NoteEditorHost.h"
#include "Notes/NotePageServices.h"
#include "Study/StudySessionSettings.h"
#include "ViewModels/Notes/NoteCardsViewModel.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include <QImage>

#include <algorithm>

namespace tavrel {

namespace {

const QString notePageRenamedTitle = QStringLiteral("Renamed");
const QString notePageNotRenamedTitle = QStringLiteral("Not renamed");
// Counted in graphemes and exclusive: a text of 39 still counts as nearly empty, one of 40 does
// not.
constexpr qsizetype notePageNearlyEmptyLength = 40;

// A block without a preview text counts as empty text, so it adds no words and can leave the note
// nearly empty.
QString notePageBlockText(const CardBlock &block) { return block.kind.previewText().value_or(QString()); }

// None for a text that names no card type; createCard then falls back to the basic type.
std::optional<CardType> notePageCardType(const QString &rawText)
{
    for (const CardType type : allCases<CardType>()) {
        if (rawValue(type) == rawText)
            return type;
    }
    return std::nullopt;
}

// The one map shape for decks and folders, used by the menus and by the deck list of a
// composition.
QVariantMap notePageTarget(const StudyNoteLinkTarget &target)
{
    return {{QStringLiteral("id"), uuidUpperText(target.id)}, {QStringLiteral("name"), target.name}};
}

} // namespace

// --- Texts -----------------------------------------------------------------------------------------

int NotePageTexts::wordCount(const StudyNoteDocument &document)
{
    QStringList texts;
    for (const StudyNoteBlock &block : document.blocks())
        texts.append(notePageBlockText(block.block));
    // The space keeps the last word of one block apart from the first of the next: "cat" and "dog"
    // count as 2 words, not 1.
    const QString joined = texts.join(QLatin1Char(' '));
    int words = 0;
    // A word is counted where it begins, at the first non-space after a gap or at the start. Runs
    // of spaces add nothing, while a dash standing alone counts: "a - b" gives 3.
    bool inWord = false;
    for (const QChar c : joined) {
        const bool isGap = c.isSpace();
        if (!isGap && !inWord)
            ++words;
        inWord = !isGap;
    }
    return words;
}

QString NotePageTexts::statusText(int wordCount, const QDateTime &lastEdited, const NoteDateContext &dates)
{
    // Only 1 takes the singular; an empty note reads "0 words".
    const QString count = wordCount == 1 ? QStringLiteral("1 word") : QString::number(wordCount) + QStringLiteral(" words");
    return count + QStringLiteral(" · Edited ") + noteRelativeDate(lastEdited, false, dates);
}

QDateTime NotePageTexts::lastEditedAt(const StudyNoteDocument &document) { return document.updatedAt(); }

bool NotePageTexts::isNearlyEmpty(const StudyNoteDocument &document)
{
    // Two blocks are enough to count as content, even when both are empty.
    if (document.blocks().size() > 1)
        return false;
    const QString text = document.blocks().isEmpty() ? QString() : notePageBlockText(document.blocks().front().block);
    // The boundary list is taken to be one longer than the number of graphemes, hence the
    // subtraction. Graphemes rather than QChars are counted, so an emoji made of several code
    // units weighs as one.
    return graphemeBoundaries(text).size() - 1 < notePageNearlyEmptyLength;
}

QString NotePageTexts::renameReport(int rewritten)
{
    if (rewritten == 1)
        return QStringLiteral("One other note was updated.");
    if (rewritten == 0)
        return QStringLiteral("No other note linked to the old name.");
    return QString::number(rewritten) + QStringLiteral(" other notes were updated.");
}

QString NotePageTexts::createdText(const QDateTime &createdAt, const NoteDateContext &dates)
{
    return QStringLiteral("Created ") + noteMediumDate(createdAt, dates);
}

// --- The page model ----------------------------------------------------------------------------

NotePageModel::NotePageModel(NotePageServices &services, std::unique_ptr<NoteEditorHost> host,
                             std::unique_ptr<NoteCardsViewModel> cards, std::function<NoteDateContext()> dates,
                             QObject *parent)
    : QObject(parent), m_services(services), m_ownedHost(std::move(host)), m_host(m_ownedHost.get()),
      m_cards(std::move(cards)), m_dates(dates ? std::move(dates) : std::function<NoteDateContext()>(&NoteDateContext::current))
{
    // The starting point for noteMayHaveChanged, so the first signal from the host does not pass
    // for a title change.
    m_lastTitle = title();
    StudyNoteEditorSessionController *editor = m_host->session();
    connect(m_host, &NoteEditorHost::changed, this, &NotePageModel::noteMayHaveChanged);
    // Typing reads only what the blocks make, not the menus and chips.
    connect(m_host, &NoteEditorHost::blocksChanged, this, &NotePageModel::blocksChanged);
    // Requests of the session arrive as a change signal without the request itself; the handlers
    // fetch it from the session.
    connect(editor, &StudyNoteEditorSessionController::selectionActionRequestChanged, this,
            &NotePageModel::handleSelectionAction);
    connect(editor, &StudyNoteEditorSessionController::imagePreviewRequestChanged, this,
            &NotePageModel::handleImagePreview);
    // Each of these can alter what the getters read from the cards view model, so all three are
    // passed on as `changed`.
    for (const auto signal : {&NoteCardsViewModel::cardsChanged, &NoteCardsViewModel::targetDeckIDChanged,
                              &NoteCardsViewModel::statusMessageChanged})
        connect(m_cards.get(), signal, this, &NotePageModel::changed);
}

NotePageModel::~NotePageModel() { handOverHost(); }

void NotePageModel::handOverHost()
{
    // Runs at release and again in the destructor; the second run finds nothing owned and returns.
    if (!m_ownedHost)
        return;
    // Closing the host may still emit signals. Both senders are cut off first, so that none
    // reaches a page that has let go or is being destroyed.
    disconnect(m_ownedHost.get(), nullptr, this, nullptr);
    disconnect(m_ownedHost->session(), nullptr, this, nullptr);
    // From here on the services own the host and see to its closing; m_host is not reset here.
    m_services.keepUntilClosed(m_ownedHost.release());
}

QString NotePageModel::noteIdText() const { return m_cards ? uuidUpperText(m_cards->noteID()) : QString(); }

NoteEditorHost *NotePageModel::host() const { return m_host.data(); }

StudyNoteEditorSessionController *NotePageModel::session() const { return m_host ? m_host->session() : nullptr; }

// Requires a host: the callers test m_host first, or isReady(), which does so itself.
const StudyNoteDocument &NotePageModel::document() const { return m_host->session()->persistedDocument(); }

bool NotePageModel::isReady() const { return m_host && m_host->session()->isReady(); }

QString NotePageModel::title() const { return m_host ? m_host->session()->title() : QString(); }

int NotePageModel::wordCount() const { return m_host ? NotePageTexts::wordCount(document()) : 0; }

QString NotePageModel::statusText() const
{
    if (!m_host)
        return {};
    // m_dates is asked at every read, so the relative date follows the context of that moment
    // rather than the one at construction.
    return NotePageTexts::statusText(wordCount(), NotePageTexts::lastEditedAt(document()), m_dates());
}

// isReady() stands first because it also rules out a missing host, which document() could not
// bear.
bool NotePageModel::showsHints() const { return isReady() && NotePageTexts::isNearlyEmpty(document()); }

QVariantList NotePageModel::placeChips() const
{
    QVariantList chips;
    if (!m_host)
        return chips;
    // The folder chip, if there is one, comes before the decks. Only linked decks become chips,
    // whereas deckEntries lists all the targets and marks the linked ones.
    const StudyNoteEditorSessionController &editor = *m_host->session();
    if (const std::optional<StudyNoteLinkTarget> folder = editor.folderTarget())
        chips.append(QVariantMap{{QStringLiteral("symbol"), QStringLiteral("folder")}, {QStringLiteral("name"), folder->name}});
    for (const StudyNoteLinkTarget &deck : editor.linkedDeckTargets())
        chips.append(QVariantMap{{QStringLiteral("symbol"), QStringLiteral("square.stack.3d.up")},
                                 {QStringLiteral("name"), deck.name}});
    return chips;
}

QString NotePageModel::createdText() const
{
    return m_host ? NotePageTexts::createdText(document().note().createdAt, m_dates()) : QString();
}

QVariantList NotePageModel::deckEntries() const
{
    QVariantList entries;
    if (!m_host)
        return entries;
    const StudyNoteEditorSessionController &editor = *m_host->session();
    for (const StudyNoteLinkTarget &deck : editor.deckTargets()) {
        QVariantMap entry = notePageTarget(deck);
        entry.insert(QStringLiteral("isLinked"), editor.isDeckLinked(deck.id));
        entries.append(entry);
    }
    return entries;
}

QVariantList NotePageModel::folderEntries() const
{
    QVariantList entries;
    if (!m_host)
        return entries;
    for (const StudyNoteLinkTarget &folder : m_host->session()->folderTargets())
        entries.append(notePageTarget(folder));
    return entries;
}

QString NotePageModel::statusMessage() const
{
    // No host and no message both read as an empty text, so QML has a single case to test.
    return m_host ? m_host->session()->statusMessage().value_or(QString()) : QString();
}

QString NotePageModel::mediaErrorMessage() const
{
    return m_host ? m_host->session()->mediaErrorMessage().value_or(QString()) : QString();
}

// --- Lifecycle ---------------------------------------------------------------------------------

void NotePageModel::appear() { m_cards->reload(); }

void NotePageModel::applyTheme(bool dark)
{
    if (m_host)
        m_host->applyTheme(dark);
}

void NotePageModel::focusEditor()
{
    if (m_host)
        m_host->session()->focusEditor();
}

void NotePageModel::insertFormula()
{
    if (m_host)
        m_host->session()->perform(EditorCommand{EditorCommandName::insertFormula, std::nullopt});
}

void NotePageModel::insertImage()
{
    if (m_host)
        m_host->session()->perform(EditorCommand{EditorCommandName::insertImage, std::nullopt});
}

void NotePageModel::windowDeactivated()
{
    // Only schedules the capture; nothing here waits for its result.
    if (m_host)
        m_host->session()->scheduleFlush();
}

void NotePageModel::release() { handOverHost(); }

void NotePageModel::noteMayHaveChanged()
{
    emit changed();
    emit blocksChanged();
    // The host's `changed` also stands for status and media messages, so the title is compared to
    // find out whether contentChanged is due. m_lastTitle is updated before the signal, so a slot
    // that leads back here does not emit it twice.
    const QString now = title();
    if (now != m_lastTitle) {
        m_lastTitle = now;
        emit contentChanged();
    }
}

// --- Menu entries --------------------------------------------------------------------------------

void NotePageModel::toggleDeck(const QString &deckID)
{
    // A text that is no UUID is ignored, as is a call without a host.
    if (const std::optional<QUuid> id = parseUuidText(QStringView(deckID)); id && m_host)
        m_host->session()->toggleLinkedDeck(*id);
}

void NotePageModel::moveToFolder(const QString &folderID)
{
    if (!m_host)
        return;
    // The empty text means "no folder" and has to be told apart before parsing: a malformed id
    // must leave the note where it is, not take it out of its folder.
    if (folderID.isEmpty()) {
        m_host->session()->moveToFolder(std::nullopt);
        return;
    }
    if (const std::optional<QUuid> id = parseUuidText(QStringView(folderID)))
        m_host->session()->moveToFolder(*id);
}

// --- Cards from the note ---------------------------------------------------------------------------

void NotePageModel::createCard(const QString &cardType)
{
    if (m_isComposing || !m_host)
        return;
    // Set before the coroutine starts, so a second request during the flush is turned away by the
    // test above.
    setComposing(true);
    QCoro::connect(runCreateCard(notePageCardType(cardType).value_or(CardType::basic)), this, [] {});
}

void NotePageModel::createClozeCards()
{
    if (m_isComposing || !m_host)
        return;
    setComposing(true);
    QCoro::connect(runCreateClozeCards(), this, [] {});
}

bool NotePageModel::captureFailed(bool wasReady, bool captured)
{
    // A failed flush counts only if the editor was ready beforehand; with wasReady false the work
    // goes on whatever the flush returned.
    if (!wasReady || captured)
        return false;
    // On failure this also ends the composing state, so a caller that gets true has only to
    // return.
    setCardNotice(session()->statusMessage().value_or(StudyNoteEditorSessionController::captureFailureMessage));
    setComposing(false);
    return true;
}

QCoro::Task<void> NotePageModel::runCreateCard(CardType type)
{
    // The model may be destroyed during the flush; after the co_await everything goes through
    // `self`.
    QPointer<NotePageModel> self(this);
    StudyNoteEditorSessionController *editor = session();
    // Read before the flush, since readiness may have changed by the time it returns.
    const bool wasReady = editor->isReady();
    const bool captured = co_await editor->flush();
    // The order of the tests matters: captureFailed uses the session and may run only once the
    // model and its host are known to exist.
    if (!self || !self->m_host || self->captureFailed(wasReady, captured))
        co_return;
    // Taken after the flush, so the excerpt is read once the latest typing has been captured.
    // Without a selection there may be none, and seeds() is given the empty optional.
    const std::optional<StudyNoteExcerpt> excerpt = self->session()->selectionExcerpt();
    self->composeCards(self->m_cards->seeds(excerpt, type));
}

QCoro::Task<void> NotePageModel::runCreateClozeCards()
{
    QPointer<NotePageModel> self(this);
    StudyNoteEditorSessionController *editor = session();
    const bool wasReady = editor->isReady();
    const bool captured = co_await editor->flush();
    if (!self || !self->m_host || self->captureFailed(wasReady, captured))
        co_return;
    const QList<CardEditorSeed> seeds = self->m_cards->addClozeDrafts();
    // No drafts means nothing to compose: the view model's own message becomes the notice, and
    // composing ends here because no composition will be closed later.
    if (seeds.isEmpty()) {
        self->setCardNotice(self->m_cards->statusMessage().value_or(QString()));
        self->setComposing(false);
        co_return;
    }
    self->composeCards(seeds);
}

void NotePageModel::composeCards(const QList<CardEditorSeed> &seeds)
{
    const std::optional<QUuid> deck = m_cards->compositionDeckID();
    // Without seeds the attempt ends silently; with seeds but no deck to put them in, the notice
    // says so. Both ways clear m_isComposing, which otherwise stays set until compositionClosed.
    if (seeds.isEmpty() || !deck) {
        if (!seeds.isEmpty())
            setCardNotice(NotePageTexts::noDeckNotice);
        setComposing(false);
        return;
    }
    CardEditorComposition composition;
    composition.deckID = *deck;
    composition.seeds = seeds;
    composition.closesAfterSeeds = true;
    // The decks are collected twice from the same targets: typed for the editor's composition and
    // as maps for QML.
    QVariantList decks;
    for (const StudyNoteLinkTarget &target : m_cards->deckTargets()) {
        composition.deckChoices.append(CardEditorDeckChoice{target.id, target.name});
        decks.append(notePageTarget(target));
    }
    // Id and seeds are stored before the signal, so a receiver that answers at once with
    // recordCreatedCards or compositionClosed finds them.
    m_compositionID = QUuid::createUuid();
    m_compositionSeeds = seeds;
    emit composeRequested({{QStringLiteral("id"), uuidUpperText(m_compositionID)},
                           {QStringLiteral("deckId"), uuidUpperText(*deck)},
                           {QStringLiteral("decks"), decks},
                           {QStringLiteral("editorComposition"), QVariant::fromValue(composition)}});
}

void NotePageModel::recordCreatedCards(const QString &compositionID, const QStringList &cardIDs, const QString &deckID,
                                       const QString &proposalID)
{
    const std::optional<QUuid> deck = parseUuidText(QStringView(deckID));
    // Without a readable deck id nothing is recorded at all, whereas an unreadable card id below
    // is merely skipped: of three ids with one malformed, two are saved.
    if (!deck)
        return;
    QList<QUuid> cards;
    for (const QString &text : cardIDs) {
        if (const std::optional<QUuid> id = parseUuidText(QStringView(text)))
            cards.append(*id);
    }
    std::optional<CardEditorSeed> seed;
    const std::optional<QUuid> proposal = parseUuidText(QStringView(proposalID));
    // The seeds belong to the current composition only. A report under another id, or one that
    // arrives after the close, is still saved, but without its seed.
    if (proposal && parseUuidText(QStringView(compositionID)) == m_compositionID) {
        const auto found = std::find_if(m_compositionSeeds.cbegin(), m_compositionSeeds.cend(),
                                        [&](const CardEditorSeed &each) { return each.id == *proposal; });
        if (found != m_compositionSeeds.cend())
            seed = *found;
    }
    m_cards->saveCard(cards, seed, *deck);
}

void NotePageModel::compositionClosed(const QString &compositionID)
{
    // A late close of an earlier composition must not end the current one, so the ids have to
    // match.
    if (m_compositionID.isNull() || parseUuidText(QStringView(compositionID)) != m_compositionID)
        return;
    m_compositionID = QUuid();
    m_compositionSeeds.clear();
    setComposing(false);
}

void NotePageModel::handleSelectionAction()
{
    StudyNoteEditorSessionController *editor = session();
    // Ends a call made when no request is waiting, for instance when the signal tells of its
    // removal.
    if (!editor || !editor->selectionActionRequest())
        return;
    // Taking the request uses it up, even if its id is another action's or createCard turns it
    // away because a composition is under way.
    const std::optional<EditorSelectionActionRequest> request = editor->takeSelectionActionRequest();
    if (request && request->id == NoteEditorHost::createCardActionID)
        createCard(rawValue(CardType::basic));
}

void NotePageModel::handleImagePreview()
{
    StudyNoteEditorSessionController *editor = session();
    if (!editor || !editor->imagePreviewRequest())
        return;
    const std::optional<ImagePreviewRequest> request = editor->takeImagePreviewRequest();
    if (!request)
        return;
    const std::optional<QByteArray> bytes = editor->imageData(request->attachmentID);
    // Decoded only as a test: missing bytes, or bytes QImage cannot read, open no preview. The
    // signal carries the undecoded data.
    if (!bytes || QImage::fromData(*bytes).isNull())
        return;
    emit imageTapped({{QStringLiteral("data"), *bytes}, {QStringLiteral("caption"), request->caption.value_or(QString())}});
}

// --- Rename --------------------------------------------------------------------------------------

void NotePageModel::commitRename(const QString &draft)
{
    // A draft of spaces alone trims to nothing and is dropped without a report; " Cells " renames
    // to "Cells".
    const QString title = draft.trimmed();
    if (title.isEmpty() || m_isRenaming || !m_host)
        return;
    setRenaming(true);
    QCoro::connect(runRename(title), this, [] {});
}

// The title is taken by value because the coroutine goes on after commitRename, and the string it
// passed, are gone.
QCoro::Task<void> NotePageModel::runRename(QString title)
{
    QPointer<NotePageModel> self(this);
    StudyNoteEditorSessionController *editor = session();
    // The rename shows the editor the stored note again: what was typed is stored first.
    const bool wasReady = editor->isReady();
    const bool captured = co_await editor->flush();
    if (!self || !self->m_host)
        co_return;
    // Cleared before the outcome is known, so each of the ways out below leaves the page ready for
    // another rename.
    self->setRenaming(false);
    if (wasReady && !captured) {
        self->setRenameReport(notePageNotRenamedTitle, StudyNoteEditorViewModel::saveFailedMessage());
        co_return;
    }
    // The number of other notes rewritten, or none when the rename failed; 0 is a success and gets
    // a report of its own.
    const std::optional<int> rewritten = self->session()->rename(title);
    emit self->contentChanged();
    if (!rewritten) {
        // The view model's message says more about the failure than the general text, which serves
        // only when there is none.
        const std::optional<QString> failure = self->m_host->viewModel().statusMessage();
        self->setRenameReport(notePageNotRenamedTitle, failure.value_or(StudyNoteEditorViewModel::saveFailedMessage()));
        co_return;
    }
    self->setRenameReport(notePageRenamedTitle, NotePageTexts::renameReport(*rewritten));
}

// --- Study ---------------------------------------------------------------------------------------

void NotePageModel::study(const QStringList &blockIDs)
{
    QString title = this->title();
    if (title.isEmpty())
        title = NotePageTexts::untitledStudyTitle;
    const StudySessionSettings settings = StudySessionSettings::defaultValue();
    std::optional<StudySession> built;
    // An empty list means the whole note. A list whose ids are all unreadable does not: it goes on
    // as an empty set of blocks.
    if (blockIDs.isEmpty()) {
        built = m_cards->buildSession(title, settings);
    } else {
        // A set, so a block named twice counts once.
        QSet<QUuid> blocks;
        for (const QString &text : blockIDs) {
            if (const std::optional<QUuid> id = parseUuidText(QStringView(text)))
                blocks.insert(*id);
        }
        built = m_cards->buildSession(title, blocks, settings);
    }
    // When no session could be built, nothing is emitted and the page stays as it is.
    if (built)
        emit studyRequested(QVariant::fromValue(*built));
}

// --- Notices -------------------------------------------------------------------------------------

void NotePageModel::clearCardNotice() { setCardNotice({}); }

// Two empty texts stand for "no report".
void NotePageModel::clearRenameReport() { setRenameReport({}, {}); }

void NotePageModel::clearMediaError()
{
    if (m_host)
        m_host->session()->clearMediaError();
}

void NotePageModel::setCardNotice(const QString &notice)
{
    // Setting the same notice again emits nothing, so a repeated failure with an unchanged text is
    // not announced anew until the notice has been cleared.
    if (notice == m_cardNotice)
        return;
    m_cardNotice = notice;
    emit cardNoticeChanged();
}

void NotePageModel::setRenameReport(const QString &title, const QString &report)
{
    // Title and text are compared together, so one signal covers a change of either or both.
    if (title == m_renameReportTitle && report == m_renameReport)
        return;
    m_renameReportTitle = title;
    m_renameReport = report;
    emit renameReportChanged();
}

void NotePageModel::setComposing(bool composing)
{
    // Several paths clear the flag without knowing whether it is set; only a real change is
    // signalled.
    if (composing == m_isComposing)
        return;
    m_isComposing = composing;
    emit isComposingChanged();
}

void NotePageModel::setRenaming(bool renaming)
{
    if (renaming == m_isRenaming)
        return;
    m_isRenaming = renaming;
    emit isRenamingChanged();
}

} // namespace tavrel
