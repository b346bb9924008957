/*
 * Runs one card editing session for a sheet, and makes such sessions on request. The maker checks
 * the identifiers, obtains a view model and gives the host either a page loaded ahead or a way to
 * make one; the host then joins view model, page bridge, picker, media coordinator and session
 * controller, and passes their changes on as its own signals. Toolbar calls are checked and sent
 * to the controller as editor commands, while the card type, tags and answer options change the
 * view model directly and store the draft. Save, close and skip are coroutines sharing one
 * finishing flag, so one refuses to start while another runs, and each checks after its wait that
 * the host still exists.
 */
#include "Deck/RichCardEditorHost.h"

#include "Foundation/SentenceText.h"
#include "Editor/EditorBridge.h"
#include "Editor/EditorDocumentOwner.h"
#include "Editor/EditorWebFactories.h"
#include "Editor/PreparedEditorPage.h"
#include "Foundation/Uuid.h"
#include "Library/EditorDraft.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"
#include "ViewModels/CardEditor/EditorSessionController.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

#include <array>
#include <utility>

namespace tavrel {

namespace richcardeditordetail {
// Suspends pickImage() until finish() has an answer. It shares ownership of the pick, so the state
// it reads does not depend on the picker still holding it.
struct ImagePickAwaiter {
    std::shared_ptr<PendingImagePick> pick;
    // The answer may come before the wait does: pickRequested is emitted ahead of the co_await,
    // and a slot may call choose() or cancel() on the spot. The coroutine then goes straight on;
    // if it suspended, finish() would already have run and nothing would wake it.
    bool await_ready() const noexcept { return pick->finished; }
    // Only stores the handle. finish() is what resumes it.
    void await_suspend(std::coroutine_handle<> handle) noexcept { pick->waiter = handle; }
    void await_resume() const noexcept {}
};
} // namespace richcardeditordetail

namespace {

// The commands the toolbar sends without a value.
constexpr std::array richCardEditorPlainCommands{
    EditorCommandName::toggleBold, EditorCommandName::toggleItalic, EditorCommandName::toggleUnderline,
    EditorCommandName::toggleStrikethrough, EditorCommandName::setParagraph, EditorCommandName::insertImage,
    EditorCommandName::insertFormula, EditorCommandName::undo, EditorCommandName::redo};

// Counted in UTF-16 units after trimming: 4096 still passes, 4097 does not.
constexpr int richCardEditorLongestLink = 4096;

// Finds the type whose raw value equals the text exactly, so a different letter case is no match.
// Unknown text gives nullopt, which setCardType() ignores.
std::optional<CardType> richCardEditorCardType(const QString &rawText)
{
    for (const CardType type : allCases<CardType>()) {
        if (rawValue(type) == rawText)
            return type;
    }
    return std::nullopt;
}

} // namespace

// --- The image picker --------------------------------------------------------------------------

RichCardEditorImagePicker::RichCardEditorImagePicker(QObject *parent) : QObject(parent) {}

// A request still waiting is resumed with no file, otherwise its coroutine would stay suspended
// for good. After waking, the coroutine reads its own shared pick and no member of the picker, so
// it may finish while the picker is being destroyed.
RichCardEditorImagePicker::~RichCardEditorImagePicker() { finish(std::nullopt); }

// Publishes a pending pick, asks the sheet for its panel and sleeps until choose(), cancel(), a
// newer request or the destructor ends it through finish(). Yields nullopt for every ending
// without a chosen file.
QCoro::Task<std::optional<PickedMediaSource>> RichCardEditorImagePicker::pickImage(ImagePickerRequest request)
{
    // One panel at a time: an earlier request that is still open gets nothing.
    finish(std::nullopt);
    // Shared with the coroutine frame, because finish() takes the picker's copy away before the
    // coroutine wakes up to read the answer.
    auto pick = std::make_shared<richcardeditordetail::PendingImagePick>();
    m_pending = pick;
    // Set before isPickingChanged goes out, since title and acceptLabel are read again on that
    // signal and depend on it.
    m_insertion = request.insertion;
    emit isPickingChanged();
    emit pickRequested();
    richcardeditordetail::ImagePickAwaiter awaiter{pick};
    co_await awaiter;
    if (!pick->chosen)
        co_return std::nullopt;
    const QUrl chosen = *pick->chosen;
    co_return PickedMediaSource::fromFile(chosen);
}

QString RichCardEditorImagePicker::title() const
{
    return m_insertion == ImagePickerInsertion::replace ? QStringLiteral("Replace Image") : QStringLiteral("Insert Image");
}

QString RichCardEditorImagePicker::acceptLabel() const
{
    return m_insertion == ImagePickerInsertion::replace ? QStringLiteral("Replace") : QStringLiteral("Insert");
}

// Builds a single filter from the formats Qt can decode here: with png and jpg alone it would be
// "Images (*.png *.jpg)".
QStringList RichCardEditorImagePicker::nameFilters()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    return {QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

void RichCardEditorImagePicker::choose(const QUrl &file)
{
    // A web address or an empty path ends the request just as cancel() does, so the waiting
    // coroutine is answered in either case.
    finish(file.isLocalFile() && !file.toLocalFile().isEmpty() ? std::optional(file) : std::nullopt);
}

void RichCardEditorImagePicker::cancel() { finish(std::nullopt); }

// The one way a request ends. It records the answer, announces that picking is over and then wakes
// the coroutine, which runs on inside this call until it suspends again or completes.
void RichCardEditorImagePicker::finish(std::optional<QUrl> chosen)
{
    // The pick is taken out of the member first, so a second call finds nothing and returns. It
    // also lets a slot or the resumed coroutine start a new request without this call touching it.
    const std::shared_ptr<richcardeditordetail::PendingImagePick> pick = std::exchange(m_pending, nullptr);
    if (!pick)
        return;
    pick->chosen = std::move(chosen);
    // The answer and the flag must be in place before the resume below, as the coroutine reads the
    // answer the moment it wakes.
    pick->finished = true;
    emit isPickingChanged();
    // Empty when the answer came before the coroutine reached its co_await; await_ready() then
    // sees the finished flag instead.
    if (pick->waiter)
        pick->waiter.resume();
}

// --- The host ----------------------------------------------------------------------------------

RichCardEditorHost::RichCardEditorHost(std::unique_ptr<CardEditorViewModel> viewModel, const EditorMaker &makeEditor,
                                       bool closesAfterSeeds, QObject *parent, PreparedEditorPage *prepared)
    : QObject(parent), m_viewModel(std::move(viewModel)), m_closesAfterSeeds(closesAfterSeeds)
{
    // Started before the editor is taken or made, so the time reported for readiness includes that
    // work.
    m_openedClock.start();
    // The page's images are read from the files on a worker thread; the requests hold the view
    // model weakly, since the web view may outlive it.
    const EditorMediaSchemeHandler::ImageLoader images = weakEditorImageFiles(*m_viewModel, m_viewModel->imageStorage());
    // Empty when no prepared object was given or it has nothing to hand over; a new editor is then
    // made with the same image loader.
    std::optional<PreparedEditorPage::Taken> taken = prepared ? prepared->take(images) : std::nullopt;
    m_editor = taken ? std::move(taken->editor) : makeEditor(images);
    m_picker = std::make_shared<RichCardEditorImagePicker>();
    // Each part is built from the ones before it. The members are declared in the same order, so
    // they are destroyed in reverse: the controller goes before the coordinator, and both before
    // the editor and the view model they were given.
    m_media = std::make_unique<EditorMediaCoordinator>(m_editor->bridge(), *m_viewModel, m_picker);
    m_controller = std::make_unique<EditorSessionController>(*m_viewModel, m_editor->bridge(), *m_media);
    if (taken && !taken->isReady) {
        // The page began loading before this sheet asked for it: the wait counts from the asking.
        QPointer<RichCardEditorHost> self(this);
        // The duration the page passes in is ignored in favour of the host's own clock.
        // Nanoseconds divided by 1e6 give milliseconds, so 250,000,000 becomes 250.0. The guarded
        // pointer makes a late announcement harmless once the host is gone.
        m_editor->bridge().setOnReady([self](double) {
            if (self)
                self->m_controller->handleReady(static_cast<double>(self->m_openedClock.nsecsElapsed()) / 1e6);
        });
    }

    CardEditorViewModel *model = m_viewModel.get();
    EditorSessionController *session = m_controller.get();
    connect(session, &EditorSessionController::activeSideChanged, this, &RichCardEditorHost::subtitleChanged);
    connect(model, &CardEditorViewModel::currentSeedChanged, this, &RichCardEditorHost::subtitleChanged);
    connect(model, &CardEditorViewModel::validationMessageChanged, this, &RichCardEditorHost::messageChanged);
    connect(session, &EditorSessionController::statusMessageChanged, this, &RichCardEditorHost::messageChanged);
    // isEditorAvailable reads both states and canSave reads readiness through acceptsRequests, so
    // both properties are announced for either signal.
    for (const auto signal : {&EditorSessionController::isReadyChanged, &EditorSessionController::isBusyChanged}) {
        connect(session, signal, this, &RichCardEditorHost::editorAvailabilityChanged);
        connect(session, signal, this, &RichCardEditorHost::canSaveChanged);
    }
    connect(model, &CardEditorViewModel::canSaveChanged, this, &RichCardEditorHost::canSaveChanged);
    connect(model, &CardEditorViewModel::cardTypeChanged, this, &RichCardEditorHost::cardTypeChanged);
    // cardTypeIndex is a position in the list of available types, so it has to be read again when
    // that list may have changed, not only when the type does.
    connect(model, &CardEditorViewModel::editingChanged, this, &RichCardEditorHost::cardTypeChanged);
    connect(model, &CardEditorViewModel::editingChanged, this, &RichCardEditorHost::cardTypeChoicesChanged);
    connect(model, &CardEditorViewModel::deckIdChanged, this, &RichCardEditorHost::deckChoicesChanged);
    // Typing in an option leaves the ids equal, so refreshOptionIDs() stays silent and only the
    // states are announced.
    connect(model, &CardEditorViewModel::optionsChanged, this, [this] {
        refreshOptionIDs();
        emit optionStatesChanged();
    });
    refreshOptionIDs();
    // A cloze card's answer is its blanks, yet it needs a back too: said before Save refuses it.
    const auto refreshBackHint = [this] {
        // For any other type, or once the back has content, the hint is empty. It is compared with
        // the stored one below, so typing on in the back does not announce the same hint again and
        // again.
        const bool needsBack = m_viewModel->cardType() == CardType::cloze
            && !m_viewModel->editorDocument(EditorSide::back).hasContent();
        const QString hint = needsBack ? QStringLiteral("A cloze card needs a Back too.") : QString();
        if (hint == m_backHint)
            return;
        m_backHint = hint;
        emit backHintChanged();
    };
    connect(model, &CardEditorViewModel::cardTypeChanged, this, refreshBackHint);
    connect(model, &CardEditorViewModel::backBlocksChanged, this, refreshBackHint);
    // Sets the starting value, since a card opened as a cloze card gets no change signal to
    // trigger it.
    refreshBackHint();
    // A page that announced itself before it was taken does not do so again.
    if (taken && taken->isReady)
        m_controller->handleReady(static_cast<double>(m_openedClock.nsecsElapsed()) / 1e6);
}

RichCardEditorHost::~RichCardEditorHost()
{
    // A panel still open answers nothing, so the media coordinator's waiting request ends now,
    // while the session it reports to still exists.
    m_picker->cancel();
}

QQuickItem *RichCardEditorHost::webView() const { return qobject_cast<QQuickItem *>(m_editor->webView()); }

bool RichCardEditorHost::isNewCard() const { return !m_viewModel->cardId().has_value(); }

QString RichCardEditorHost::closeTitle() const
{
    return m_savedCardCount > 0 ? QStringLiteral("Done") : QStringLiteral("Close");
}

QString RichCardEditorHost::proposalLabel() const
{
    const int count = m_viewModel->seedCount();
    // A lone proposal needs no numbering, and without a current one there is nothing to number.
    // The empty label is left out of the subtitle.
    if (!m_viewModel->currentSeed() || count < 2)
        return {};
    // The position is the total less those still waiting: with 3 proposals and 1 pending behind
    // the current one, 3 - 1 gives "Proposal 2 of 3".
    return QStringLiteral("Proposal %1 of %2").arg(count - m_viewModel->pendingSeedCount()).arg(count);
}

QString RichCardEditorHost::subtitle() const
{
    // Names the side that is active, which during a switch may differ from the picked side that
    // isSidePicked() reports.
    QStringList pieces{m_controller->activeSide() == EditorSide::back ? QStringLiteral("Back side")
                                                                      : QStringLiteral("Front side")};
    if (const QString proposal = proposalLabel(); !proposal.isEmpty())
        pieces.append(proposal);
    if (m_savedCardCount > 0)
        pieces.append(countedNoun(m_savedCardCount, QStringLiteral("card")) + QStringLiteral(" added"));
    return pieces.join(QStringLiteral(" · "));
}

QString RichCardEditorHost::message() const
{
    // Validation goes first: while it has a message, the session's status line is hidden, and it
    // shows again once validation clears.
    if (const auto &validation = m_viewModel->validationMessage())
        return *validation;
    return m_controller->statusMessage().value_or(QString());
}

// Stricter than acceptsRequests() about a busy session, but it does not look at the finishing
// flag. A caller that must also stay out of a running save or close checks that flag itself, as
// runSkip() does.
bool RichCardEditorHost::isEditorAvailable() const { return m_controller->isReady() && !m_controller->isBusy(); }

// A side switch still running does not turn Save off: the save waits for it.
bool RichCardEditorHost::canSave() const { return m_viewModel->canSave() && acceptsRequests(); }

bool RichCardEditorHost::acceptsRequests() const { return m_controller->isReady() && !m_isFinishing; }

QString RichCardEditorHost::backHint() const { return m_backHint; }


QString RichCardEditorHost::typeTitle(CardType type)
{
    switch (type) {
    case CardType::basic:
        return QStringLiteral("Basic");
    case CardType::basicReverse:
        return QStringLiteral("Basic + Reverse");
    case CardType::typedAnswer:
        return QStringLiteral("Typed Answer");
    case CardType::cloze:
        return QStringLiteral("Cloze");
    case CardType::multipleChoice:
        return QStringLiteral("Multiple choice");
    case CardType::imageBased:
        return QStringLiteral("Image");
    }
    // Reached only for a value outside the cases above.
    return {};
}

QVariantList RichCardEditorHost::cardTypeChoices() const
{
    QVariantList choices;
    for (const CardType type : m_viewModel->availableCardTypes())
        choices.append(QVariantMap{{QStringLiteral("value"), rawValue(type)}, {QStringLiteral("title"), typeTitle(type)}});
    return choices;
}

int RichCardEditorHost::cardTypeIndex() const
{
    return static_cast<int>(m_viewModel->availableCardTypes().indexOf(m_viewModel->cardType()));
}

QString RichCardEditorHost::frontSideLabel() const
{
    return m_viewModel->cardType() == CardType::cloze ? QStringLiteral("Cloze text") : QStringLiteral("Front");
}

QString RichCardEditorHost::backSideLabel() const
{
    return m_viewModel->cardType() == CardType::multipleChoice ? QStringLiteral("Explanation") : QStringLiteral("Back");
}

bool RichCardEditorHost::showsClozeHint() const { return m_viewModel->cardType() == CardType::cloze; }

bool RichCardEditorHost::showsAnswers() const { return m_viewModel->cardType() == CardType::multipleChoice; }

int RichCardEditorHost::preferredHeight() const { return showsAnswers() ? multipleChoiceSheetHeight : sheetHeight; }

void RichCardEditorHost::setDeckChoices(const QVariantList &choices)
{
    // An equal list is dropped without a signal, so setting the same decks again does not make the
    // menu rebuild.
    if (choices == m_deckChoices)
        return;
    m_deckChoices = choices;
    emit deckChoicesChanged();
}

QString RichCardEditorHost::deckMenuTitle() const
{
    for (const QVariant &choice : m_deckChoices) {
        const QVariantMap deck = choice.toMap();
        // Compared as identifiers, not as text. An id that does not parse is an empty optional,
        // which equals no deck, so its entry is passed over.
        if (parseUuidText(QStringView(deck.value(QStringLiteral("id")).toString())) == m_viewModel->deckId())
            return deck.value(QStringLiteral("name")).toString();
    }
    return QStringLiteral("Choose a deck");
}

void RichCardEditorHost::refreshOptionIDs()
{
    QStringList ids;
    for (const EditableOption &option : m_viewModel->options())
        ids.append(uuidUpperText(option.id));
    // The comparison includes the order, so moving an option counts as a change while editing its
    // text does not.
    if (ids == m_optionIDs)
        return;
    m_optionIDs = ids;
    emit optionIDsChanged();
}

// Keyed by the same upper-case id text that optionIDs lists, so a row can look up its own state by
// its id.
QVariantMap RichCardEditorHost::optionStates() const
{
    QVariantMap states;
    for (const EditableOption &option : m_viewModel->options())
        states.insert(uuidUpperText(option.id), QVariantMap{{QStringLiteral("text"), option.text},
                                                            {QStringLiteral("isCorrect"), option.isCorrect}});
    return states;
}

QString RichCardEditorHost::acceptableLink(const QString &text)
{
    // As the editor page accepts them: anything else would be sent only to be dropped there.
    const QString address = text.trimmed();
    if (address.isEmpty() || address.size() > richCardEditorLongestLink)
        return {};
    for (const QChar character : address) {
        // Refuses control characters, the space and DEL. Trimming has already removed outer white
        // space, so a space found here lies inside the address.
        if (character.unicode() <= 0x20 || character.unicode() == 0x7f)
            return {};
    }
    // Strict parsing matters because the text itself is returned, not the parsed address: tolerant
    // parsing would quietly repair mistakes and approve something other than what is sent.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host; its recipient is the path. The bare text "mailto:" therefore
    // has an empty path and is refused.
    if (scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? QString() : address;
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return address;
    return {};
}

// --- Commands ------------------------------------------------------------------------------------

void RichCardEditorHost::applyColorScheme(bool dark)
{
    m_controller->setTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

void RichCardEditorHost::sendCommand(const QString &name)
{
    // The toolbar and its shortcuts are off while the editor is unavailable; a late call sends nothing.
    if (!isEditorAvailable())
        return;
    // Only listed names get through. A command that needs a value, such as setHeading, is not in
    // the list and so cannot be sent from here without one.
    for (const EditorCommandName command : richCardEditorPlainCommands) {
        if (rawValue(command) == name) {
            m_controller->perform(EditorCommand{command, std::nullopt});
            return;
        }
    }
}

void RichCardEditorHost::setHeading(int level)
{
    // Levels outside 1 to 3 are dropped, not clamped: 0 and 4 both send nothing.
    if (!isEditorAvailable() || level < 1 || level > 3)
        return;
    m_controller->perform(EditorCommand{EditorCommandName::setHeading, JSONValue::integer(level)});
}

void RichCardEditorHost::setAlignment(const QString &alignment)
{
    static const QSet<QString> alignments{QStringLiteral("leading"), QStringLiteral("center"), QStringLiteral("trailing")};
    // The match is exact, so "Center" with a capital sends nothing.
    if (!isEditorAvailable() || !alignments.contains(alignment))
        return;
    m_controller->perform(EditorCommand{EditorCommandName::setAlignment, JSONValue::string(alignment)});
}

// True means the command was handed to the controller, not that the page has inserted the link.
bool RichCardEditorHost::applyLink(const QString &text)
{
    const QString address = acceptableLink(text);
    if (address.isEmpty() || !isEditorAvailable())
        return false;
    m_controller->perform(EditorCommand{EditorCommandName::insertLink, JSONValue::string(address)});
    return true;
}

void RichCardEditorHost::selectSide(const QString &side)
{
    const std::optional<EditorSide> target = editorSideFromRawValue(side);
    // Also while a capture runs: the switch goes behind it, and keys pressed from now on go to the side.
    if (!target || !acceptsRequests())
        return;
    // The switch runs on after this returns. The callback is empty because the controller's own
    // signals carry the outcome to the sheet.
    QCoro::connect(m_controller->switchSide(*target), this, [] {});
}

bool RichCardEditorHost::isSidePicked(const QString &side) const
{
    // An unknown name gives an empty optional, which never equals the filled one, so the answer is
    // false.
    return editorSideFromRawValue(side) == std::optional(m_controller->pickedSide());
}

void RichCardEditorHost::focusPage()
{
    if (!isEditorAvailable())
        return;
    m_controller->perform(EditorCommand{EditorCommandName::focusEditor, JSONValue::string(QStringLiteral("end"))});
}

// --- Fields outside the web editor ---------------------------------------------------------------

void RichCardEditorHost::setCardType(const QString &rawText)
{
    const std::optional<CardType> type = richCardEditorCardType(rawText);
    // Unknown text and the type already set both return before the draft is written, so a menu
    // that merely repeats its selection stores nothing.
    if (!type || *type == m_viewModel->cardType())
        return;
    m_viewModel->setCardType(*type);
    m_viewModel->saveDraft();
}

void RichCardEditorHost::setTagText(const QString &text)
{
    if (text == m_viewModel->tagText())
        return;
    m_viewModel->setTagText(text);
    m_viewModel->saveDraft();
}

void RichCardEditorHost::addOption()
{
    // A copy, not a reference, so it keeps the list as it was. The view model may leave the
    // options unchanged, and comparing afterwards avoids storing a draft for nothing; the other
    // option methods work the same way.
    const auto before = m_viewModel->options();
    m_viewModel->addOption();
    if (m_viewModel->options() != before)
        m_viewModel->saveDraft();
}

void RichCardEditorHost::removeOption(const QString &optionID)
{
    const auto before = m_viewModel->options();
    m_viewModel->removeOptionWithID(optionID);
    if (m_viewModel->options() != before)
        m_viewModel->saveDraft();
}

void RichCardEditorHost::markCorrect(const QString &optionID)
{
    const auto before = m_viewModel->options();
    m_viewModel->markCorrectWithID(optionID);
    if (m_viewModel->options() != before)
        m_viewModel->saveDraft();
}

void RichCardEditorHost::setOptionText(const QString &optionID, const QString &text)
{
    const auto before = m_viewModel->options();
    m_viewModel->setOptionText(optionID, text);
    if (m_viewModel->options() != before)
        m_viewModel->saveDraft();
}

void RichCardEditorHost::chooseDeck(const QString &deckID) { m_viewModel->changeDeckTo(deckID); }

// --- Save, skip, close and the draft --------------------------------------------------------------

void RichCardEditorHost::save() { QCoro::connect(runSave(), this, [] {}); }

void RichCardEditorHost::close() { QCoro::connect(runClose(), this, [] {}); }

// Checks that a save may start, lets the controller flush the page and store the card, then
// reports through signals. An edited card closes the sheet; a new one either closes it or moves on
// to the next proposal.
QCoro::Task<void> RichCardEditorHost::runSave()
{
    // A side switch still running is no reason to refuse: the save's capture goes behind it. A save
    // already running is (its button is off until it ends).
    if (m_isFinishing || !canSave())
        co_return;
    // The sheet may go away during the wait and take the host with it. Members must not be touched
    // after the co_await until this pointer has been checked.
    QPointer<RichCardEditorHost> self(this);
    // The proposal being saved: the save moves the view model on to the next one.
    const std::optional<CardEditorSeed> proposal = m_viewModel->currentSeed();
    // A new card followed by another: the page starts it at the save, so what is typed from now on
    // is the next card's (a queued proposal is seeded into it then). Not when the sheet closes.
    const bool startsNextCard = isNewCard() && !closesAfterThisCard();
    // Set before the first suspension, so a second Save, Close or Skip arriving during the wait
    // finds the flag and returns.
    setFinishing(true);
    QCoro::Task<bool> saving = m_controller->flushAndSave(startsNextCard);
    const bool stored = co_await std::move(saving);
    if (!self)
        co_return;
    // Cleared before the result is looked at, so a save that stored nothing leaves the buttons
    // usable for another try.
    setFinishing(false);
    if (!stored)
        co_return;
    emit saved();
    // An existing card ends here: it emits saved() but neither cardsCreated() nor a higher count
    // of saved cards.
    if (!isNewCard()) {
        emit dismissRequested();
        co_return;
    }
    QStringList created;
    for (const QUuid &id : m_viewModel->lastCreatedCardIDs())
        created.append(uuidUpperText(id));
    // Uses the proposal copied before the wait, as the current one may be another by now. The id
    // is empty for a card that had no proposal.
    emit cardsCreated(created, uuidUpperText(m_viewModel->deckId()), proposal ? uuidUpperText(proposal->id) : QString());
    ++m_savedCardCount;
    emit savedCardCountChanged();
    emit subtitleChanged();
    if (closesAfterThisCard()) {
        emit dismissRequested();
        releaseUnkeptDraftMedia();
        co_return;
    }
    m_controller->startNextProposal();
}

// Captures the page into the draft and then closes the sheet. Unlike a save it does not ask for a
// ready page, so a sheet whose page never loaded can still be closed.
QCoro::Task<void> RichCardEditorHost::runClose()
{
    // Not while a save runs: it would close the sheet under the card being stored. A side switch still
    // running is no reason: the capture goes behind it.
    if (m_isFinishing)
        co_return;
    QPointer<RichCardEditorHost> self(this);
    // Keeps Save and Skip out while the last changes are being captured.
    setFinishing(true);
    // The side shown goes into the draft first, as a side switch takes it, so nothing typed since
    // the page's last report is lost.
    QCoro::Task<void> capturing = m_controller->captureLatestChanges();
    co_await std::move(capturing);
    if (!self)
        co_return;
    setFinishing(false);
    emit dismissRequested();
    releaseUnkeptDraftMedia();
}

void RichCardEditorHost::skipProposal() { QCoro::connect(runSkip(), this, [] {}); }

QCoro::Task<void> RichCardEditorHost::runSkip()
{
    // Stricter than save and close, which can queue behind a running capture: Skip does nothing
    // while the session is busy.
    if (!isEditorAvailable() || m_isFinishing)
        co_return;
    QPointer<RichCardEditorHost> self(this);
    // Like a save that moves on: the keys typed right after Skip go into the next card, not into
    // the proposal left out, which the page may still be showing when they come.
    const bool startsNextCard = !closesAfterThisCard();
    setFinishing(true);
    QCoro::Task<void> skipping = m_controller->flushAndSkip(startsNextCard);
    co_await std::move(skipping);
    if (!self)
        co_return;
    setFinishing(false);
    // The sheet closes only when it was opened to close after its proposals and none is current
    // after the skip. Otherwise it stays open for the next card.
    if (m_closesAfterSeeds && !m_viewModel->currentSeed()) {
        emit dismissRequested();
        releaseUnkeptDraftMedia();
    }
}

// With closing wanted and two proposals pending this is false; at the last one nothing is pending
// and it turns true. Without closing wanted it stays false, and the sheet goes on to further new
// cards.
bool RichCardEditorHost::closesAfterThisCard() const { return m_closesAfterSeeds && m_viewModel->pendingSeedCount() == 0; }

void RichCardEditorHost::restoreDraft()
{
    if (isEditorAvailable())
        m_controller->restoreDraft();
}

void RichCardEditorHost::discardDraft()
{
    if (isEditorAvailable())
        m_controller->discardDraft();
}

// Deletion is deferred to the event loop, so a slot may call this straight from dismissRequested()
// while the method that emitted it still goes on to use its members.
void RichCardEditorHost::release() { deleteLater(); }

// Called after dismissRequested() on the closing paths of new cards, Skip and Close, once any
// capture or save has ended, so the journal lookup sees the draft as that step left it.
void RichCardEditorHost::releaseUnkeptDraftMedia()
{
    // A draft left in the journal is offered again next time, and its images with it.
    if (m_viewModel->draftJournal().draft(m_viewModel->journalKey()))
        return;
    m_viewModel->discardDraftMedia();
}

void RichCardEditorHost::setFinishing(bool finishing)
{
    // Without a real change nothing is announced. With one, three signals go out, because canSave
    // and acceptsRequests are both computed from this flag.
    if (finishing == m_isFinishing)
        return;
    m_isFinishing = finishing;
    emit isFinishingChanged();
    emit canSaveChanged();
    // acceptsRequests follows it.
    emit editorAvailabilityChanged();
}

// --- The maker -----------------------------------------------------------------------------------

RichCardEditorHostMaker::RichCardEditorHostMaker(ViewModelMaker makeViewModel, RichCardEditorHost::EditorMaker makeEditor,
                                                 QObject *parent)
    : QObject(parent), m_makeViewModel(std::move(makeViewModel)), m_makeEditor(std::move(makeEditor))
{
    // A waiting page goes before the window and its engine do, as the open sheets' pages go with
    // their sheets.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            // Clearing the context also stops the preparation that make() schedules after a host
            // is gone, which would otherwise start a new page during shutdown.
            m_preparedContext = nullptr;
            m_prepared.reset();
        });
    }
}

// Defined here because the header only declares PreparedEditorPage, and destroying the unique_ptr
// needs the complete type.
RichCardEditorHostMaker::~RichCardEditorHostMaker() = default;

// A maker given at construction wins over the context. Otherwise the context must belong to a QML
// engine; with none, an empty function comes back, which callers test before use.
RichCardEditorHost::EditorMaker RichCardEditorHostMaker::editorMakerFor(QObject *context)
{
    if (m_makeEditor)
        return m_makeEditor;
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return {};
    return webEngineEditorFactory(*engine);
}

void RichCardEditorHostMaker::prepareEditorPage(QObject *context)
{
    // An object whose page has already been taken does not count as waiting, and is replaced
    // below.
    if (m_prepared && m_prepared->hasPage())
        return;
    RichCardEditorHost::EditorMaker makeEditor = editorMakerFor(context);
    if (!makeEditor)
        return;
    // Held weakly, so it turns null when the context is destroyed. make() also reads it to decide
    // whether another page should follow.
    m_preparedContext = context;
    m_prepared = std::make_unique<PreparedEditorPage>(std::move(makeEditor));
    m_prepared->prepare();
}

bool RichCardEditorHostMaker::hasPreparedPage() const { return m_prepared && m_prepared->hasPage(); }

bool RichCardEditorHostMaker::isPreparedPageReady() const { return m_prepared && m_prepared->isReady(); }

RichCardEditorHost *RichCardEditorHostMaker::open(const QString &deckID, const QString &cardID, QObject *sheet)
{
    const std::optional<QUuid> deck = parseUuidText(QStringView(deckID));
    if (!deck)
        return nullptr;
    std::optional<QUuid> card;
    if (!cardID.isEmpty()) {
        card = parseUuidText(QStringView(cardID));
        // Text that is present but no identifier is refused, rather than being treated as empty
        // and opening a new card.
        if (!card)
            return nullptr;
    }
    return make(*deck, card, {}, false, sheet);
}

RichCardEditorHost *RichCardEditorHostMaker::openComposition(const QVariant &composition, QObject *sheet)
{
    if (!composition.canConvert<CardEditorComposition>())
        return nullptr;
    return open(composition.value<CardEditorComposition>(), sheet);
}

RichCardEditorHost *RichCardEditorHostMaker::open(const CardEditorComposition &composition, QObject *sheet)
{
    // Refused here, before a view model or an editor is made.
    if (composition.deckID.isNull())
        return nullptr;
    RichCardEditorHost *host = make(composition.deckID, std::nullopt, composition.seeds, composition.closesAfterSeeds, sheet);
    if (!host)
        return nullptr;
    QVariantList choices;
    choices.reserve(composition.deckChoices.size());
    for (const CardEditorDeckChoice &choice : composition.deckChoices)
        choices.append(QVariantMap{{QStringLiteral("id"), uuidUpperText(choice.id)}, {QStringLiteral("name"), choice.name}});
    // Set before the host is returned, so the caller already finds the decks in place.
    host->setDeckChoices(choices);
    return host;
}

// Shared by every way of opening. The editor maker is settled before the view model is made, so a
// sheet without a usable engine is turned away without creating a session.
RichCardEditorHost *RichCardEditorHostMaker::make(const QUuid &deckID, const std::optional<QUuid> &cardID,
                                                  const QList<CardEditorSeed> &seeds, bool closesAfterSeeds, QObject *sheet)
{
    if (!m_makeViewModel)
        return nullptr;
    RichCardEditorHost::EditorMaker makeEditor = editorMakerFor(sheet);
    if (!makeEditor)
        return nullptr;
    std::unique_ptr<CardEditorViewModel> viewModel = m_makeViewModel(deckID, cardID, seeds);
    if (!viewModel)
        return nullptr;
    // A prepared web view belongs to the engine it was made in.
    const bool usesPrepared = hasPreparedPage() && (m_makeEditor || (m_preparedContext && qmlEngine(m_preparedContext) == qmlEngine(sheet)));
    // The sheet is the parent, so the host is destroyed with it even if release() is never called.
    auto *host = new RichCardEditorHost(std::move(viewModel), makeEditor, closesAfterSeeds, sheet,
                                        usesPrepared ? m_prepared.get() : nullptr);
    // The sheet lets it go through release(); the script engine never collects it.
    QQmlEngine::setObjectOwnership(host, QQmlEngine::CppOwnership);
    // Empty until prepareEditorPage() has succeeded once, so a maker that was never asked to
    // prepare does not begin doing so here.
    if (m_preparedContext) {
        // The next opening finds a page too; it is started once this sheet is gone, not while its
        // own page starts.
        connect(host, &QObject::destroyed, this, [this] {
            // destroyed is emitted from inside the host's destructor, so the new page waits for
            // the event loop. The context is checked again then, since it may have gone or been
            // cleared by the application quitting.
            QTimer::singleShot(0, this, [this] {
                if (m_preparedContext)
                    prepareEditorPage(m_preparedContext);
            });
        });
    }
    return host;
}

} // namespace tavrel
