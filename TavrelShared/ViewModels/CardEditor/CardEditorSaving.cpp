// The card editor's writes: saving and deleting the card, adding images, the block operations, and
// the media owners that keep a card's images alive exactly as long as some card or draft shows them.

#include "ViewModels/CardEditor/CardEditorViewModel.h"

#include "Foundation/DomainValidationError.h"
#include "Foundation/LibraryText.h"
#include "Foundation/Uuid.h"
#include "Media/MediaStore.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <utility>

namespace tavrel {

Q_LOGGING_CATEGORY(cardEditorLog, "library.cardeditor")

namespace {

// Runs one media-store step whose failure must not stop the caller; answers whether it succeeded.
template <typename Step>
bool tryMediaStep(const char *what, Step &&step)
{
    // Exceptions derived from std::exception are logged and become false; anything else still
    // reaches the caller. The result lets a caller skip later steps that rely on this one.
    try {
        step();
        return true;
    } catch (const std::exception &error) {
        qCWarning(cardEditorLog) << what << "failed:" << error.what();
        return false;
    }
}

} // namespace

// --- Saving and deleting ---------------------------------------------------------------------

std::optional<QString> CardEditorViewModel::validateLimits() const
{
    // Stops at the first formula that is too long, front side first. A formula of exactly 1000
    // characters passes and one of 1001 does not; text and image blocks have no limit here.
    for (const QList<EditableBlock> *side : {&m_frontBlocks, &m_backBlocks}) {
        for (const EditableBlock &block : *side) {
            if (block.kind == EditableBlockKind::formula && graphemeCount(block.text) > CardEditorLimits::maxFormulaLength)
                return QStringLiteral("Formula blocks can be up to %1 characters.").arg(CardEditorLimits::maxFormulaLength);
        }
    }
    // Options count only for multiple choice, because makeCard leaves them out for other card
    // types. Eight options pass, nine do not.
    if (m_cardType == CardType::multipleChoice && m_options.size() > CardEditorLimits::maxAnswerOptions)
        return QStringLiteral("Use %1 answer options or fewer.").arg(CardEditorLimits::maxAnswerOptions);
    return std::nullopt;
}

// An edited card keeps its id, note, template ordinal, direction, memory unit, review state and
// scheduler state, so saving new content does not reset its learning progress. A new card gets a
// random id on each call, so one save must build the card once and use that object throughout.
Flashcard CardEditorViewModel::makeCard() const
{
    CardContentDocument document;
    document.schemaVersion = CardContentDocument::currentSchemaVersion;
    document.front.blocks = cardBlocks(m_frontBlocks);
    document.back.blocks = cardBlocks(m_backBlocks);
    QList<AnswerOption> options = m_cardType == CardType::multipleChoice ? answerOptions() : QList<AnswerOption>();
    const std::optional<Flashcard> &loaded = m_originalCard;
    return Flashcard::make(loaded ? loaded->id : QUuid::createUuid(), m_deckId,
                           loaded ? std::optional<QUuid>(loaded->noteID) : std::nullopt,
                           loaded ? loaded->templateOrdinal : 0,
                           loaded ? loaded->direction : CardDirection::forward, parsedTags(),
                           loaded ? std::optional<QUuid>(loaded->memoryUnitID) : std::nullopt, m_cardType,
                           std::move(document), std::move(options), loaded ? loaded->reviewState : ReviewState(),
                           loaded ? loaded->schedulerState : std::nullopt);
}

QString CardEditorViewModel::validationText(const DomainValidationError &error)
{
    switch (error.errorCase()) {
    case DomainValidationError::Case::notEnoughOptions:
        return QStringLiteral("Add at least %1 answer options.").arg(error.minimum());
    case DomainValidationError::Case::wrongCorrectOptionCount:
        return QStringLiteral("Choose exactly one correct answer.");
    case DomainValidationError::Case::emptyFront:
        return QStringLiteral("Add content to the front of the card.");
    case DomainValidationError::Case::emptyBack:
        return QStringLiteral("Add content to the back of the card.");
    case DomainValidationError::Case::missingClozeDeletion:
        return QStringLiteral("Add a cloze deletion such as {{c1::answer}} to the front.");
    case DomainValidationError::Case::emptyDeckTitle:
        return QStringLiteral("The deck title is missing.");
    // Cases without a text of their own end here, so a newly added case still gives the user a
    // message.
    default:
        return QStringLiteral("Please check the card details and try again.");
    }
}

// Checks the limits, stores the card, and only then moves image ownership and drops the draft. A
// failure up to the storing step leaves the draft and its images in place, so the user can correct
// the card and save again. Failed media steps are logged and do not turn the result into false.
bool CardEditorViewModel::save()
{
    if (!canSave())
        return false;
    // Cleared before the limit check, so a rejected save does not show the message or card ids of
    // an earlier one.
    setValidationMessage(std::nullopt);
    setSuccessMessage(std::nullopt);
    m_lastCreatedCardIDs.clear();
    setSaving(true);

    if (const std::optional<QString> limit = validateLimits()) {
        setValidationMessage(*limit);
        setSaving(false);
        return false;
    }

    const Flashcard card = makeCard();
    // Must be read before setOriginalCard replaces the loaded card. Afterwards the old and new
    // references would be equal, and removed images would go unnoticed.
    const QSet<QUuid> previouslyReferenced =
        m_originalCard ? m_originalCard->document.referencedMediaIDs() : QSet<QUuid>();
    QList<QUuid> alsoOwnedBy;
    try {
        if (m_originalCard) {
            // The update receives the baseline of the loaded card. It is fetched again after the
            // write, so that a second save from the same editor starts from the card as just
            // stored.
            m_deps.updateFlashcard.execute(card, m_editBaseline);
            setOriginalCard(card);
            m_editBaseline = m_deps.updateFlashcard.editBaseline(card.id);
            setSuccessMessage(cardUpdatedMessage);
        } else if (card.type == CardType::basicReverse) {
            // The second card swaps the sides: a front "dog" with a back "Hund" becomes a front
            // "Hund" with a back "dog". It shares the note id but has ordinal 1, the reverse
            // direction and its own id, and no memory unit is passed for it.
            CardContentDocument reversed;
            reversed.schemaVersion = CardContentDocument::currentSchemaVersion;
            reversed.front = card.document.back;
            reversed.back = card.document.front;
            const Flashcard reverse = Flashcard::make(QUuid::createUuid(), card.deckId, card.noteID, 1,
                                                      CardDirection::reverse, card.tags, std::nullopt,
                                                      CardType::basicReverse, std::move(reversed));
            // Both cards go into a single create call rather than two separate ones.
            m_deps.createFlashcard.execute(QList<Flashcard>{card, reverse});
            m_lastCreatedCardIDs = {card.id, reverse.id};
            // The reverse card shows the same images, so it owns them as well: otherwise an edit of
            // the forward card could leave them without an owner while the reverse still shows them.
            alsoOwnedBy = {reverse.id};
            // From here on the editor holds the forward card, so another save updates that card
            // and does not create a second pair.
            setOriginalCard(card);
            setSuccessMessage(pairSavedMessage);
        } else {
            m_deps.createFlashcard.execute(card);
            m_lastCreatedCardIDs = {card.id};
            // With an original card set, the next save takes the update branch instead of creating
            // a duplicate.
            setOriginalCard(card);
            setSuccessMessage(cardSavedMessage);
        }
    } catch (const DomainValidationError &error) {
        m_lastCreatedCardIDs.clear();
        setValidationMessage(validationText(error));
        setSaving(false);
        return false;
    } catch (const std::exception &error) {
        qCWarning(cardEditorLog) << "a card could not be saved:" << error.what();
        m_lastCreatedCardIDs.clear();
        setValidationMessage(saveFailureMessage);
        setSaving(false);
        return false;
    }

    // Runs only once the card is stored. It also empties m_draftMediaIDs, so the releaseDraftOwner
    // call below no longer skips images that the recoverable draft holds under this editor's own
    // owner.
    reconcileMedia(card, previouslyReferenced, alsoOwnedBy);
    m_deps.draftJournal->removeDraft(m_journalKey);
    if (m_recoverableDraft)
        releaseDraftOwner(*m_recoverableDraft);
    setRecoverableDraft(std::nullopt);
    setSaving(false);
    return true;
}

bool CardEditorViewModel::deleteCard()
{
    if (!m_originalCard)
        return false;
    // A copy, because the note and document are still needed once the stored card is gone.
    const Flashcard deleted = *m_originalCard;
    try {
        m_deps.deleteFlashcard.execute(deleted.id);
    } catch (const std::exception &error) {
        qCWarning(cardEditorLog) << "a card could not be deleted:" << error.what();
        setValidationMessage(deleteFailureMessage);
        return false;
    }
    // The deck is read after the deletion, so the answer describes what is left of the note.
    releaseMedia(deleted, noteStillHasCards(deleted));
    setSuccessMessage(cardDeletedMessage);
    return true;
}

// --- Images and blocks -----------------------------------------------------------------------

QUuid CardEditorViewModel::storeDraftImage(const QByteArray &data)
{
    // The image is owned by the draft until a save hands it to the card, and the id is remembered
    // so that detachDraftMedia can let it go. An exception from import or attach leaves the set
    // unchanged and is handled by the caller.
    const MediaAttachment attachment = m_deps.mediaStore->importImage(data, std::nullopt);
    m_deps.mediaStore->attach(attachment.id, draftOwner());
    m_draftMediaIDs.insert(attachment.id);
    return attachment.id;
}

// Stores the image under the draft owner and returns its id without touching the blocks. On
// failure the user gets a message and the result is empty.
std::optional<QUuid> CardEditorViewModel::importImage(const QByteArray &data)
{
    std::optional<QUuid> stored;
    if (!tryMediaStep("importing an image", [&] { stored = storeDraftImage(data); })) {
        setValidationMessage(imageAddFailureMessage);
        return std::nullopt;
    }
    setValidationMessage(std::nullopt);
    return stored;
}

std::optional<QByteArray> CardEditorViewModel::imageData(const QUuid &attachmentID)
{
    try {
        return m_deps.mediaStore->imageData(attachmentID);
    } catch (const std::exception &) {
        // A failed read counts as no image, with neither a log entry nor a message.
        return std::nullopt;
    }
}

void CardEditorViewModel::addTextBlock(EditorSide side)
{
    // Block operations change a copy of the side's list and hand the whole list back through
    // setBlocks.
    QList<EditableBlock> blocks = blocksOf(side);
    blocks.append(EditableBlock::emptyText());
    setBlocks(side, std::move(blocks));
    setValidationMessage(std::nullopt);
}

void CardEditorViewModel::addFormulaBlock(EditorSide side)
{
    QList<EditableBlock> blocks = blocksOf(side);
    // Without a source block this can never count as unchanged from its source.
    blocks.append(EditableBlock::make(QUuid::createUuid(), EditableBlockKind::formula, QString()));
    setBlocks(side, std::move(blocks));
    setValidationMessage(std::nullopt);
}

void CardEditorViewModel::addImageBlock(const QByteArray &data, EditorSide side)
{
    std::optional<QUuid> stored;
    // The image is stored before the blocks are touched, so a failure leaves the side as it was.
    if (!tryMediaStep("adding an image", [&] { stored = storeDraftImage(data); })) {
        setValidationMessage(imageAddFailureMessage);
        return;
    }
    QList<EditableBlock> blocks = blocksOf(side);
    // The block's text holds the attachment id, while the bytes stay in the block as its image
    // data.
    blocks.append(EditableBlock::make(QUuid::createUuid(), EditableBlockKind::image, uuidUpperText(*stored), data));
    setBlocks(side, std::move(blocks));
    setValidationMessage(std::nullopt);
}

void CardEditorViewModel::replaceImage(const QUuid &blockID, EditorSide side, const QByteArray &data)
{
    std::optional<QUuid> stored;
    if (!tryMediaStep("replacing an image", [&] { stored = storeDraftImage(data); })) {
        setValidationMessage(imageReplaceFailureMessage);
        return;
    }
    // The previous attachment keeps its owners until the save finds it unreferenced.
    setImage(blockID, side, uuidUpperText(*stored), data);
    setValidationMessage(std::nullopt);
}

// Exchanges the block with the one at the given offset; the steps of one used by the up and down
// moves amount to a shift. An unknown id or a target outside the list changes nothing. In a list
// of three, moving position 2 down gives target 3, which is not below the size, so the method
// returns.
void CardEditorViewModel::moveBlock(const QUuid &blockID, EditorSide side, int offset)
{
    QList<EditableBlock> blocks = blocksOf(side);
    const auto found = std::find_if(blocks.cbegin(), blocks.cend(),
                                    [&](const EditableBlock &block) { return block.id == blockID; });
    if (found == blocks.cend())
        return;
    // Turned into an index before the swap, because changing the list can invalidate the iterator.
    const qsizetype position = found - blocks.cbegin();
    const qsizetype target = position + offset;
    if (target < 0 || target >= blocks.size())
        return;
    blocks.swapItemsAt(position, target);
    setBlocks(side, std::move(blocks));
    setValidationMessage(std::nullopt);
}

void CardEditorViewModel::moveBlockUp(const QUuid &blockID, EditorSide side)
{
    moveBlock(blockID, side, -1);
}

void CardEditorViewModel::moveBlockDown(const QUuid &blockID, EditorSide side)
{
    moveBlock(blockID, side, 1);
}

void CardEditorViewModel::removeBlock(const QUuid &blockID, EditorSide side)
{
    QList<EditableBlock> blocks = blocksOf(side);
    // No image is detached here. An image the saved card no longer shows is handled by
    // reconcileMedia, and one added in this session stays under the draft owner until
    // detachDraftMedia.
    blocks.removeIf([&](const EditableBlock &block) { return block.id == blockID; });
    setBlocks(side, std::move(blocks));
    setValidationMessage(std::nullopt);
}

// --- Media owners ----------------------------------------------------------------------------

void CardEditorViewModel::detachDraftMedia(bool &succeeded)
{
    // Sets the flag to false on a failure but never to true, so a failure the caller has already
    // recorded is kept. The set is emptied even if a detach failed, so a second call has nothing
    // to do.
    const MediaOwner owner = draftOwner();
    for (const QUuid &id : std::as_const(m_draftMediaIDs)) {
        if (!tryMediaStep("detaching a draft image", [&] { m_deps.mediaStore->detach(id, owner); }))
            succeeded = false;
    }
    m_draftMediaIDs.clear();
}

void CardEditorViewModel::purgeOrphans()
{
    // The cutoff lies orphanGraceSeconds before the present. A failed purge is only logged, since
    // no caller depends on it.
    const QDateTime cutoff = now().addSecs(-orphanGraceSeconds);
    tryMediaStep("purging orphaned images", [&] { m_deps.mediaStore->purgeOrphans(cutoff); });
}

void CardEditorViewModel::discardDraftMedia()
{
    // The purge runs whatever the detaching reported, unlike in reconcileMedia, because no card is
    // being given images here. The set is empty by the time the recoverable draft is released, so
    // none of that draft's images are skipped.
    bool ignored = true;
    detachDraftMedia(ignored);
    purgeOrphans();
    m_deps.draftJournal->removeDraft(m_journalKey);
    if (m_recoverableDraft) {
        releaseDraftOwner(*m_recoverableDraft);
        setRecoverableDraft(std::nullopt);
    }
}

void CardEditorViewModel::releaseDraftOwner(const EditorDraft &draft)
{
    if (!draft.draftOwnerID)
        return;
    const MediaOwner owner = MediaOwner::draft(*draft.draftOwnerID);
    // If the draft refers to images A and B under this editor's owner and the editor itself holds
    // A, only B is detached.
    const bool isThisEditorsOwner = *draft.draftOwnerID == m_draftCardID;
    for (const QUuid &id : draft.document.referencedMediaIDs()) {
        // This editor's own images under the same owner stay until it lets them go itself.
        if (isThisEditorsOwner && m_draftMediaIDs.contains(id))
            continue;
        tryMediaStep("releasing a stored draft's image", [&] { m_deps.mediaStore->detach(id, owner); });
    }
}

// Moves a restored draft's images to this editor's owner and records them, so that a later save or
// discard releases them. When both owners are the same, recording is all that is needed. If
// attaching fails, the image is skipped and keeps its previous owner.
void CardEditorViewModel::adoptDraftOwner(const EditorDraft &draft)
{
    if (!draft.draftOwnerID)
        return;
    const MediaOwner previous = MediaOwner::draft(*draft.draftOwnerID);
    const bool sameOwner = previous == draftOwner();
    for (const QUuid &id : draft.document.referencedMediaIDs()) {
        // Attached first, so the image never passes through a moment without an owner.
        if (!sameOwner && !tryMediaStep("adopting a draft image", [&] { m_deps.mediaStore->attach(id, draftOwner()); }))
            continue;
        m_draftMediaIDs.insert(id);
        if (!sameOwner)
            tryMediaStep("releasing a restored draft's owner", [&] { m_deps.mediaStore->detach(id, previous); });
    }
}

QList<Flashcard> CardEditorViewModel::otherCardsOfNote(const Flashcard &card) const
{
    QList<Flashcard> others;
    // Only the card's own deck is searched, and a deck that is not found gives an empty list.
    const std::optional<Deck> deck = m_deps.loadDeckDetail.execute(card.deckId);
    if (!deck)
        return others;
    for (const Flashcard &candidate : deck->cards) {
        if (candidate.id != card.id && candidate.noteID == card.noteID)
            others.append(candidate);
    }
    return others;
}

// Lists the other owners that may hold an image of the saved card's note. Take a note whose id is
// that of card 1: when card 2 is saved and the deck also holds card 3, the result is 3 and then 1.
// The contains check keeps card 1 from appearing twice when it is still in the deck.
QList<MediaOwner> CardEditorViewModel::noteSiblingOwners(const Flashcard &saved, const QList<Flashcard> &noteCards)
{
    QList<MediaOwner> owners;
    for (const Flashcard &other : noteCards)
        owners.append(MediaOwner::card(other.id));
    // A card that is not its note's first card shares the note's owner, the first card's, even
    // when that card is no longer in the deck.
    if (saved.id != saved.noteID && !owners.contains(MediaOwner::card(saved.noteID)))
        owners.append(MediaOwner::card(saved.noteID));
    return owners;
}

// Brings image ownership in line with the stored card. If it showed A and B before and shows B and
// C now, B and C are attached to the card's owners and A is examined for detaching. Attaching
// comes before the draft owner is dropped, so a newly added image is not left without an owner in
// between.
void CardEditorViewModel::reconcileMedia(const Flashcard &saved, const QSet<QUuid> &previouslyReferenced,
                                         const QList<QUuid> &alsoOwnedBy)
{
    const QSet<QUuid> current = saved.document.referencedMediaIDs();
    const QSet<QUuid> removed = QSet<QUuid>(previouslyReferenced).subtract(current);
    bool succeeded = true;

    QList<MediaOwner> cardOwners{MediaOwner::card(saved.id)};
    for (const QUuid &cardID : alsoOwnedBy)
        cardOwners.append(MediaOwner::card(cardID));
    for (const QUuid &id : current) {
        for (const MediaOwner &owner : cardOwners) {
            if (!tryMediaStep("attaching a card image", [&] { m_deps.mediaStore->attach(id, owner); }))
                succeeded = false;
        }
    }

    // The deck is loaded only if an image was removed, as nothing else here needs the note's other
    // cards.
    if (!removed.isEmpty()) {
        const QList<Flashcard> noteCards = otherCardsOfNote(saved);
        const QList<MediaOwner> siblingOwners = noteSiblingOwners(saved, noteCards);
        for (const QUuid &id : removed) {
            const bool stillShown = std::any_of(noteCards.cbegin(), noteCards.cend(), [&](const Flashcard &other) {
                return other.document.referencedMediaIDs().contains(id);
            });
            // There are three outcomes. If no other card shows the image, this card's owner and
            // the sibling owners are all detached. If another card shows it, a later card of the
            // note gives up only its own owner, and the card whose id is the note's id gives up
            // nothing.
            QList<MediaOwner> owners;
            if (!stillShown) {
                owners.append(MediaOwner::card(saved.id));
                owners.append(siblingOwners);
            } else if (saved.id != saved.noteID) {
                // Another card of the note still shows it: only this card's own owner goes, and not
                // when it is also the note's owner, which the other cards rely on.
                owners.append(MediaOwner::card(saved.id));
            }
            for (const MediaOwner &owner : owners) {
                if (!tryMediaStep("detaching a removed image", [&] { m_deps.mediaStore->detach(id, owner); }))
                    succeeded = false;
            }
        }
    }

    detachDraftMedia(succeeded);
    // After a failed attach, an image the card shows may have no owner left, since the draft owner
    // has just been detached. Purging then could remove it, so the purge waits for a run in which
    // all steps succeeded.
    if (succeeded)
        purgeOrphans();
}

bool CardEditorViewModel::noteStillHasCards(const Flashcard &deleted) const
{
    const std::optional<Deck> deck = m_deps.loadDeckDetail.execute(deleted.deckId);
    // An unknown deck counts as still having cards, which keeps the note's owner attached instead
    // of dropping images that another card may show.
    if (!deck)
        return true;
    return std::any_of(deck->cards.cbegin(), deck->cards.cend(), [&](const Flashcard &card) {
        return card.id != deleted.id && card.noteID == deleted.noteID;
    });
}

// With cards 1 and 2 in note 1, deleting card 1 while card 2 remains detaches nothing, because
// card 2 relies on the note's owner. Deleting card 2 while card 1 remains detaches owner 2 only.
// Deleting card 2 as the last card detaches owners 1 and 2.
void CardEditorViewModel::releaseMedia(const Flashcard &deleted, bool noteHasCards)
{
    QList<MediaOwner> owners;
    if (!noteHasCards)
        owners.append(MediaOwner::card(deleted.noteID));
    // Skipped for the card whose id is the note's id, since its owner is the note's owner and was
    // decided above.
    if (deleted.id != deleted.noteID)
        owners.append(MediaOwner::card(deleted.id));
    for (const QUuid &id : deleted.document.referencedMediaIDs()) {
        for (const MediaOwner &owner : owners)
            tryMediaStep("detaching a deleted card's image", [&] { m_deps.mediaStore->detach(id, owner); });
    }
    bool ignored = true;
    detachDraftMedia(ignored);
    purgeOrphans();
}

} // namespace tavrel
