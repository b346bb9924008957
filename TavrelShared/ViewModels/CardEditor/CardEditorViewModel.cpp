/*
 * Fills the editor from an existing card, a proposed card or a stored draft, and turns its simple
 * blocks back into card blocks. These sources meet in fillFrom, which reads blocks in through
 * editableBlock; documentBlocks and cardBlocks lead back out. A block remembers the card block it
 * came from, so an untouched one returns exactly as it arrived. Changes go through setters that
 * signal QML only when a value differs. The journal key follows the deck and card, while the draft
 * card id names the owner of images not yet saved, so steps that replace either must first clean
 * up under the old one.
 */
#include "ViewModels/CardEditor/CardEditorViewModel.h"

#include "CardContent/ImageStorage.h"
#include "Foundation/DateProvider.h"
#include "Foundation/LibraryText.h"
#include "Foundation/PublishedValue.h"
#include "Foundation/UnicodeText.h"
#include "Foundation/Uuid.h"
#include "Library/DeckRepository.h"
#include "Media/MediaStore.h"

#include <QRegularExpression>
#include <QVariant>

#include <exception>

namespace tavrel {

namespace {

bool isBlankEditorText(const QString &text)
{
    return trimmedLibraryText(text).isEmpty();
}

// The result is plain text centred on nothing but the string: any formatting of an earlier
// paragraph is gone. That is why the converters prefer the source block while the text is
// unchanged.
CardBlock editorParagraph(const QUuid &id, const QString &text)
{
    return CardBlock{id, BlockKind::paragraph(ParagraphContent::plain(text))};
}

CardBlock editorFormula(const QUuid &id, const QString &latex)
{
    return CardBlock{id, BlockKind::formula(FormulaBlock{latex, BlockAlignment::center, std::nullopt})};
}

CardBlock editorImage(const QUuid &id, const QUuid &attachmentID)
{
    return CardBlock{id, BlockKind::image(ImageBlock{attachmentID, std::nullopt, std::nullopt, BlockAlignment::center,
                                                     std::nullopt})};
}

QList<EditableOption> editableOptionsOf(const QList<AnswerOption> &options)
{
    // A card without options, such as a basic one, still gets the default rows, so switching it to
    // multiple choice shows something to fill in.
    if (options.isEmpty())
        return EditableOption::defaultOptions();
    QList<EditableOption> editable;
    editable.reserve(options.size());
    for (const AnswerOption &option : options)
        editable.append(EditableOption{option.id, option.text, option.isCorrect});
    return editable;
}

// The inverse of parsedTags: names "algebra" and "sets" become "algebra, sets", which splits and
// trims back into the same two names.
QString tagNamesText(const QList<CardTag> &tags)
{
    QStringList names;
    names.reserve(tags.size());
    for (const CardTag &tag : tags)
        names.append(tag.name);
    return names.join(QStringLiteral(", "));
}

// Wraps each element in a QVariant, as the QVariantList properties read by QML need. The list is a
// snapshot: changing it does not reach the editor.
template <typename T>
QVariantList editorVariantList(const QList<T> &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const T &value : values)
        list.append(QVariant::fromValue(value));
    return list;
}

} // namespace

CardEditorViewModel::CardEditorViewModel(const QUuid &deckId, const std::optional<QUuid> &cardId,
                                         Dependencies dependencies, QList<CardEditorSeed> seeds, CardLoader loadCard,
                                         QObject *parent)
    : QObject(parent),
      m_deckId(deckId),
      m_cardId(cardId),
      m_deps(std::move(dependencies)),
      m_loadCard(std::move(loadCard)),
      m_frontBlocks{EditableBlock::emptyText()},
      m_backBlocks{EditableBlock::emptyText()},
      m_options(EditableOption::defaultOptions())
{
    // The default loader captures its own copy of the use case rather than this object, so the
    // function does not depend on the view model's members. It scans the deck's cards for the id
    // and gives nothing when either is missing.
    if (!m_loadCard) {
        m_loadCard = [loadDeckDetail = m_deps.loadDeckDetail](const QUuid &deck, const QUuid &card) -> std::optional<Flashcard> {
            const std::optional<Deck> found = loadDeckDetail.execute(deck);
            if (!found)
                return std::nullopt;
            for (const Flashcard &candidate : found->cards) {
                if (candidate.id == card)
                    return candidate;
            }
            return std::nullopt;
        };
    }
    // Names the draft owner of images added before a save. A new card has no id yet, so it gets a
    // fresh one.
    m_draftCardID = m_cardId.value_or(QUuid::createUuid());
    m_journalKey = EditorDraft::keyFor(m_deckId, m_cardId);
    // The seed count is fixed here while the queue shrinks: with three seeds it stays 3, and two
    // are pending once the first has been applied.
    if (!m_cardId) {
        m_pendingSeeds = std::move(seeds);
        m_seedCount = static_cast<int>(m_pendingSeeds.size());
        applySeed();
    } else {
        loadExistingCard(*m_cardId);
    }
    // Only looked up, not applied: the stored draft waits beside the loaded content until
    // restoreDraft or discardDraft decides. The key must be set by now.
    m_recoverableDraft = m_deps.draftJournal->draft(m_journalKey);
}

CardEditorViewModel::~CardEditorViewModel() = default;

QDateTime CardEditorViewModel::now() const
{
    return m_deps.dateProvider ? m_deps.dateProvider->now() : QDateTime::currentDateTimeUtc();
}

// --- Published state -------------------------------------------------------------------------

CardEditorViewModel::DerivedState CardEditorViewModel::derivedState() const
{
    // The values follow the field order of DerivedState; reordering one without the other would
    // swap flags silently, as all three are bool.
    return {isEditing(), m_originalCard && m_originalCard->type == CardType::imageBased, canSave()};
}

// Callers take the state before they change a field and pass it in here afterwards. The
// image-based flag is compared as well because replacing one loaded card by another leaves
// isEditing true, yet can change the list of available types.
void CardEditorViewModel::publishDerived(const DerivedState &before)
{
    const DerivedState after = derivedState();
    if (before.isEditing != after.isEditing || before.offersImageBased != after.offersImageBased)
        emit editingChanged();
    if (before.canSave != after.canSave)
        emit canSaveChanged();
}

void CardEditorViewModel::setOriginalCard(std::optional<Flashcard> card)
{
    const DerivedState before = derivedState();
    m_originalCard = std::move(card);
    publishDerived(before);
}

void CardEditorViewModel::setSaving(bool saving)
{
    // canSave depends on the saving flag, so the old state has to be taken before the flag moves.
    const DerivedState before = derivedState();
    if (publishValue(this, m_isSaving, saving, &CardEditorViewModel::isSavingChanged))
        publishDerived(before);
}

void CardEditorViewModel::setCardType(CardType type)
{
    publishValue(this, m_cardType, type, &CardEditorViewModel::cardTypeChanged);
}

void CardEditorViewModel::setCardTypeText(const QString &text)
{
    // Text that matches no raw value leaves the type as it was, without a message.
    for (const CardType type : allCases<CardType>()) {
        if (rawValue(type) == text) {
            setCardType(type);
            return;
        }
    }
}

void CardEditorViewModel::setOptions(QList<EditableOption> options)
{
    publishValue(this, m_options, std::move(options), &CardEditorViewModel::optionsChanged);
}

void CardEditorViewModel::setTagText(const QString &text)
{
    publishValue(this, m_tagText, text, &CardEditorViewModel::tagTextChanged);
}

void CardEditorViewModel::setPreviewing(bool previewing)
{
    publishValue(this, m_isPreviewing, previewing, &CardEditorViewModel::isPreviewingChanged);
}

void CardEditorViewModel::setPreviewSide(CardEditorPreviewSide side)
{
    publishValue(this, m_previewSide, side, &CardEditorViewModel::previewSideChanged);
}

void CardEditorViewModel::setPreviewSideText(const QString &text)
{
    if (const auto side = cardEditorPreviewSideFromRawValue(text))
        setPreviewSide(*side);
}

void CardEditorViewModel::setValidationMessage(std::optional<QString> message)
{
    publishValue(this, m_validationMessage, std::move(message), &CardEditorViewModel::validationMessageChanged);
}

void CardEditorViewModel::setSuccessMessage(std::optional<QString> message)
{
    publishValue(this, m_successMessage, std::move(message), &CardEditorViewModel::successMessageChanged);
}

// Writing through this reference emits no signal. To change a side, copy the list, edit the copy
// and hand it to setBlocks.
QList<EditableBlock> &CardEditorViewModel::blocksOf(EditorSide side)
{
    return side == EditorSide::front ? m_frontBlocks : m_backBlocks;
}

const QList<EditableBlock> &CardEditorViewModel::blocksOf(EditorSide side) const
{
    return side == EditorSide::front ? m_frontBlocks : m_backBlocks;
}

void CardEditorViewModel::setBlocks(EditorSide side, QList<EditableBlock> blocks)
{
    if (side == EditorSide::front)
        publishValue(this, m_frontBlocks, std::move(blocks), &CardEditorViewModel::frontBlocksChanged);
    else
        publishValue(this, m_backBlocks, std::move(blocks), &CardEditorViewModel::backBlocksChanged);
}

void CardEditorViewModel::setRecoverableDraft(std::optional<EditorDraft> draft)
{
    publishValue(this, m_recoverableDraft, std::move(draft), &CardEditorViewModel::recoverableDraftChanged);
}

void CardEditorViewModel::setCurrentSeed(std::optional<CardEditorSeed> seed, bool queueChanged)
{
    // The pending count shares this signal. When two equal seeds follow each other the current
    // seed does not differ, but the queue is one shorter, so the signal is sent by hand.
    if (!publishValue(this, m_currentSeed, std::move(seed), &CardEditorViewModel::currentSeedChanged) && queueChanged)
        emit currentSeedChanged();
}

QString CardEditorViewModel::deckIdText() const
{
    return uuidUpperText(m_deckId);
}

QVariantList CardEditorViewModel::frontBlockValues() const
{
    return editorVariantList(m_frontBlocks);
}

QVariantList CardEditorViewModel::backBlockValues() const
{
    return editorVariantList(m_backBlocks);
}

QVariantList CardEditorViewModel::optionValues() const
{
    return editorVariantList(m_options);
}

QStringList CardEditorViewModel::availableCardTypeValues() const
{
    QStringList values;
    for (const CardType type : availableCardTypes())
        values.append(rawValue(type));
    return values;
}

// --- Derived values --------------------------------------------------------------------------

QList<CardTag> CardEditorViewModel::parsedTags() const
{
    // Commas and line breaks both separate tags. For "Math, math, a::b, Sets" the pieces give Math
    // and Sets: the second "math" repeats a key, and "a::b" contains the refused "::".
    static const QRegularExpression separators(QStringLiteral("[,\n]"));
    QList<CardTag> tags;
    QSet<QString> seenKeys;
    for (const QString &piece : m_tagText.split(separators, Qt::SkipEmptyParts)) {
        const QString name = trimmedLibraryText(piece);
        const QString key = lowercasedText(name);
        if (key.isEmpty() || key.contains(QStringLiteral("::")) || seenKeys.contains(key))
            continue;
        seenKeys.insert(key);
        // A tag the original card already has is reused whole, with its id and spelling, even if
        // it was retyped in another case. Other tags get a new id on every call, so two calls do
        // not return equal lists for them.
        std::optional<CardTag> kept;
        if (m_originalCard) {
            for (const CardTag &existing : m_originalCard->tags) {
                if (existing.normalizedName == key) {
                    kept = existing;
                    break;
                }
            }
        }
        tags.append(kept ? *kept : CardTag::make(QUuid::createUuid(), name, key));
    }
    return tags;
}

QString CardEditorViewModel::title() const
{
    return m_originalCard ? QStringLiteral("Edit Card") : QStringLiteral("New Card");
}

QString CardEditorViewModel::saveButtonTitle() const
{
    return m_originalCard ? QStringLiteral("Save Changes") : QStringLiteral("Save Card");
}

QList<CardType> CardEditorViewModel::availableCardTypes() const
{
    QList<CardType> types{CardType::basic, CardType::basicReverse, CardType::typedAnswer, CardType::cloze,
                          CardType::multipleChoice};
    // The image-based type is offered only to a card that was loaded with it; a new card cannot
    // choose it.
    if (m_originalCard && m_originalCard->type == CardType::imageBased)
        types.append(CardType::imageBased);
    return types;
}

// --- Loading, seeds and the next card --------------------------------------------------------

void CardEditorViewModel::fillFrom(CardType type, const CardContentDocument &document,
                                   const QList<AnswerOption> &options)
{
    // The tag text is not touched here. Loading a card and restoring a draft set it themselves,
    // while applying a seed leaves it as it stands.
    setCardType(type);
    setBlocks(EditorSide::front, editableBlocks(document.front.blocks));
    setBlocks(EditorSide::back, editableBlocks(document.back.blocks));
    setOptions(editableOptionsOf(options));
}

void CardEditorViewModel::loadExistingCard(const QUuid &id)
{
    const std::optional<Flashcard> card = m_loadCard(m_deckId, id);
    // On a first load this leaves no original card while the card id is set, which keeps canSave
    // false: the sheet cannot save a new card in place of the one it failed to find.
    if (!card) {
        setValidationMessage(cardNotFoundMessage);
        return;
    }
    // Comes before fillFrom so that the image-based type is already in the list of available types
    // when the card type is published.
    setOriginalCard(card);
    m_editBaseline = m_deps.updateFlashcard.editBaseline(card->id);
    fillFrom(card->type, card->document, card->options);
    setTagText(tagNamesText(card->tags));
}

void CardEditorViewModel::applySeed()
{
    // The queue was empty before the call too, so the pending count needs no signal of its own.
    if (m_pendingSeeds.isEmpty()) {
        setCurrentSeed(std::nullopt, false);
        return;
    }
    // Taken off the queue before anything is published, so listeners that read the pending count
    // see the new number. The seed is moved into the member last, after fillFrom has read it.
    CardEditorSeed seed = m_pendingSeeds.takeFirst();
    fillFrom(seed.type, seed.document, seed.options);
    setCurrentSeed(std::move(seed), true);
}

void CardEditorViewModel::resetForNextCard()
{
    // A sheet opened for an existing card has no next card, so its content stays.
    if (m_cardId)
        return;
    // Card type and tag text are not reset: they carry over to the next card, unless a seed brings
    // its own type.
    setOriginalCard(std::nullopt);
    setBlocks(EditorSide::front, {EditableBlock::emptyText()});
    setBlocks(EditorSide::back, {EditableBlock::emptyText()});
    setOptions(EditableOption::defaultOptions());
    setValidationMessage(std::nullopt);
    setSuccessMessage(std::nullopt);
    // The offered draft is dropped unrestored, so its owner must be released while the draft can
    // still be read; the member is cleared further down.
    if (m_recoverableDraft)
        releaseDraftOwner(*m_recoverableDraft);
    // The next card gets its own draft owner, so its images are not mixed with those of the card
    // just finished.
    m_draftCardID = QUuid::createUuid();
    m_draftMediaIDs.clear();
    m_deps.draftJournal->removeDraft(m_journalKey);
    setRecoverableDraft(std::nullopt);
    // Runs last because it fills the sides and options emptied above; earlier, the reset would
    // wipe the seed.
    applySeed();
}

void CardEditorViewModel::skipSeed()
{
    if (!m_currentSeed)
        return;
    bool ignored = true;
    // Must run before the reset, which replaces the draft card id and clears the set of draft
    // images, and with them the means to find what to detach. Skipping goes on whatever the
    // outcome.
    detachDraftMedia(ignored);
    resetForNextCard();
}

void CardEditorViewModel::changeDeck(const QUuid &deckId)
{
    // An existing card keeps its deck. Choosing the current deck again also stops here, so its
    // draft is not removed and rewritten for nothing.
    if (m_cardId || deckId == m_deckId)
        return;
    // Removed while the key still belongs to the old deck. After the key changes below, the old
    // entry could no longer be reached from here.
    m_deps.draftJournal->removeDraft(m_journalKey);
    // An offered draft lived under the old key, which is gone: it can no longer be offered, and its
    // images give up its owner so they can be purged.
    if (m_recoverableDraft)
        releaseDraftOwner(*m_recoverableDraft);
    setRecoverableDraft(std::nullopt);
    publishValue(this, m_deckId, deckId, &CardEditorViewModel::deckIdChanged);
    // The new key needs the new deck id, and saveDraft needs the new key, so these steps cannot
    // trade places. The draft card id stays, and the images keep their owner through the move.
    m_journalKey = EditorDraft::keyFor(m_deckId, std::nullopt);
    saveDraft();
}

void CardEditorViewModel::changeDeckTo(const QString &deckIdText)
{
    if (const auto id = parseUuidText(QStringView(deckIdText)))
        changeDeck(*id);
}

void CardEditorViewModel::setImage(const QUuid &blockID, EditorSide side, const QString &attachmentText,
                                   const QByteArray &imageData)
{
    // Edits a copy, so setBlocks can compare it with the published list and signal a difference.
    // An unknown block id changes nothing, and the draft is not saved here.
    QList<EditableBlock> blocks = blocksOf(side);
    for (EditableBlock &block : blocks) {
        if (block.id != blockID)
            continue;
        block.kind = EditableBlockKind::image;
        block.text = attachmentText;
        block.imageData = imageData;
        block.imageLoadFailed = false;
        setBlocks(side, std::move(blocks));
        // The list being looped over has just been moved away, so the loop must not go on.
        return;
    }
}

// --- Document conversion ---------------------------------------------------------------------

EditableBlock CardEditorViewModel::editableBlock(const CardBlock &block) const
{
    const auto imageBlock = [&](const QString &reference) {
        std::optional<QByteArray> bytes;
        try {
            bytes = m_deps.imageStorage->loadImage(reference);
        } catch (const std::exception &) {
            // A missing or unreadable image still gives its block, marked as failed.
        }
        // Worked out before the bytes are moved into the new block.
        const bool failed = !bytes.has_value();
        return EditableBlock::make(block.id, EditableBlockKind::image, reference, std::move(bytes), failed, block);
    };
    if (const auto *paragraph = block.kind.as<BlockKind::Paragraph>())
        return EditableBlock::make(block.id, EditableBlockKind::text, paragraph->content.text.plainText(),
                                   std::nullopt, false, block);
    if (const auto *formula = block.kind.as<BlockKind::Formula>())
        return EditableBlock::make(block.id, EditableBlockKind::formula, formula->formula.latex, std::nullopt, false,
                                   block);
    if (const auto *image = block.kind.as<BlockKind::Image>())
        return imageBlock(uuidUpperText(image->image.attachmentID));
    // Such a reference need not be a UUID. It is kept as the block's text, and the way back falls
    // back on the source block when it cannot be parsed.
    if (const auto reference = block.kind.legacyImageReference())
        return imageBlock(*reference);
    // Kinds the editor has no form for appear as their preview text. The source block travels
    // along, so leaving the text alone gives back the original block instead of a plain paragraph.
    return EditableBlock::make(block.id, EditableBlockKind::text, block.kind.previewText().value_or(QString()),
                               std::nullopt, false, block);
}

QList<EditableBlock> CardEditorViewModel::editableBlocks(const QList<CardBlock> &blocks) const
{
    if (blocks.empty())
        return {EditableBlock::emptyText()};
    QList<EditableBlock> editable;
    editable.reserve(blocks.size());
    for (const CardBlock &block : blocks)
        editable.append(editableBlock(block));
    return editable;
}

QList<CardBlock> CardEditorViewModel::documentBlocks(EditorSide side) const
{
    QList<CardBlock> result;
    for (const EditableBlock &block : blocksOf(side)) {
        // Returning the source keeps what the simple block cannot hold, such as paragraph
        // formatting or a formula's alignment; rebuilding gives plain text and centred formulas.
        if (block.isUnchangedFromSource()) {
            result.push_back(*block.sourceBlock);
            continue;
        }
        switch (block.kind) {
        case EditableBlockKind::text:
            result.push_back(editorParagraph(block.id, block.text));
            break;
        case EditableBlockKind::formula:
            result.push_back(editorFormula(block.id, block.text));
            break;
        case EditableBlockKind::image:
            // An image block's text is its attachment id. If that cannot be parsed the source
            // block stands in, and a block with neither is left out.
            if (const auto attachment = parseUuidText(QStringView(block.text)))
                result.push_back(editorImage(block.id, *attachment));
            else if (block.sourceBlock)
                result.push_back(*block.sourceBlock);
            break;
        }
    }
    return result;
}

QList<CardBlock> CardEditorViewModel::cardBlocks(const QList<EditableBlock> &blocks)
{
    QList<CardBlock> result;
    for (const EditableBlock &block : blocks) {
        // Checked before trimming, so an unchanged block passes through exactly as it is. Of the
        // edited ones, "  Hi " becomes "Hi" and a text of spaces is dropped.
        if (block.isUnchangedFromSource()) {
            result.push_back(*block.sourceBlock);
            continue;
        }
        const QString text = trimmedLibraryText(block.text);
        switch (block.kind) {
        case EditableBlockKind::text:
            if (!text.isEmpty())
                result.push_back(editorParagraph(block.id, text));
            break;
        case EditableBlockKind::formula:
            if (!text.isEmpty())
                result.push_back(editorFormula(block.id, text));
            break;
        case EditableBlockKind::image:
            if (const auto attachment = parseUuidText(QStringView(text)))
                result.push_back(editorImage(block.id, *attachment));
            else if (block.sourceBlock)
                result.push_back(*block.sourceBlock);
            break;
        }
    }
    return result;
}

QList<CardBlock> CardEditorViewModel::previewFrontBlocks() const
{
    QList<CardBlock> blocks = cardBlocks(m_frontBlocks);
    // With no content on the side, a placeholder paragraph is shown. It lives only in the returned
    // list, with a new id on each call, and never enters the editor's blocks.
    if (CardSideDocument{blocks}.hasContent())
        return blocks;
    return {editorParagraph(QUuid::createUuid(), QStringLiteral("Front side"))};
}

QList<CardBlock> CardEditorViewModel::previewBackBlocks() const
{
    QList<CardBlock> blocks = cardBlocks(m_backBlocks);
    if (CardSideDocument{blocks}.hasContent())
        return blocks;
    return {editorParagraph(QUuid::createUuid(), m_cardType == CardType::multipleChoice
                                                     ? QStringLiteral("Answer explanation")
                                                     : QStringLiteral("Back side"))};
}

QList<AnswerOption> CardEditorViewModel::previewOptions() const
{
    QList<AnswerOption> preview;
    preview.reserve(m_options.size());
    // Blank rows stay visible as "Option", unlike in answerOptions, which drops them. The stored
    // option texts are not changed.
    for (const EditableOption &option : m_options)
        preview.append(AnswerOption{option.id, isBlankEditorText(option.text) ? QStringLiteral("Option") : option.text,
                                    option.isCorrect});
    return preview;
}

// --- Drafts ----------------------------------------------------------------------------------

void CardEditorViewModel::saveDraft()
{
    EditorDraft draft;
    draft.key = m_journalKey;
    draft.deckID = m_deckId;
    draft.cardID = m_cardId;
    draft.cardType = m_cardType;
    draft.document.schemaVersion = CardContentDocument::currentSchemaVersion;
    draft.document.front.blocks = cardBlocks(m_frontBlocks);
    draft.document.back.blocks = cardBlocks(m_backBlocks);
    // Options are stored as typed, blank rows included, so a restored draft shows the same rows.
    // Blocks, in contrast, have gone through cardBlocks.
    for (const EditableOption &option : m_options)
        draft.options.append(AnswerOption{option.id, option.text, option.isCorrect});
    draft.tags = parsedTags();
    draft.updatedAt = now();
    // Stored so that a later session, which has a draft card id of its own, can find the owner of
    // these images and take them over or release them.
    draft.draftOwnerID = m_draftCardID;
    m_deps.draftJournal->save(draft);
}

void CardEditorViewModel::restoreDraft()
{
    if (!m_recoverableDraft)
        return;
    // A copy, so the steps below do not rest on the member while their signals run.
    const EditorDraft draft = *m_recoverableDraft;
    fillFrom(draft.cardType, draft.document, draft.options);
    setTagText(tagNamesText(draft.tags));
    // The images change owner before the offer is cleared; from then on they belong to this
    // editor's draft.
    adoptDraftOwner(draft);
    setRecoverableDraft(std::nullopt);
    setValidationMessage(std::nullopt);
}

void CardEditorViewModel::discardDraft()
{
    // Drops the stored entry and the offer only; blocks, options and tags now in the editor stay
    // as they are.
    m_deps.draftJournal->removeDraft(m_journalKey);
    if (m_recoverableDraft)
        releaseDraftOwner(*m_recoverableDraft);
    setRecoverableDraft(std::nullopt);
}

// --- The rich editor's document --------------------------------------------------------------

CardSideDocument CardEditorViewModel::editorDocument(EditorSide side)
{
    return CardSideDocument{documentBlocks(side)};
}

bool CardEditorViewModel::isReportedAsItStands(const CardSideDocument &document, EditorSide side) const
{
    const QList<CardBlock> current = documentBlocks(side);
    if (document.blocks == current)
        return true;
    // An empty report matches only a side holding a single empty plain paragraph, whatever its id.
    // If the side holds "a", the same empty report means the text was deleted and counts as an
    // edit.
    return document.blocks.isEmpty() && current.size() == 1
        && current.front().kind == BlockKind::paragraph(ParagraphContent::plain(QString()));
}

void CardEditorViewModel::editorDidChangeDocument(const CardSideDocument &document, EditorSide side)
{
    // An empty side reported as empty is no edit: it would leave a draft of nothing, offered at the
    // next opening as unsaved changes.
    if (isReportedAsItStands(document, side))
        return;
    applyEditorBlocks(document.blocks, side);
}

void CardEditorViewModel::editorDidRestoreRefusedDocument(const CardSideDocument &document, EditorSide side)
{
    if (isReportedAsItStands(document, side))
        return;
    setBlocks(side, editableBlocks(document.blocks));
    saveDraft();
}

void CardEditorViewModel::applyEditorBlocks(const QList<CardBlock> &blocks, EditorSide side)
{
    // Each reported block becomes the source of its new editable block, so the side can be given
    // back to the page as the page sent it. Image bytes are read from storage again on the way.
    setBlocks(side, editableBlocks(blocks));
    setValidationMessage(std::nullopt);
    saveDraft();
}

// --- Answer options --------------------------------------------------------------------------

void CardEditorViewModel::addOption()
{
    if (m_options.size() >= CardEditorLimits::maxAnswerOptions) {
        setValidationMessage(QStringLiteral("Use %1 answer options or fewer.").arg(CardEditorLimits::maxAnswerOptions));
        return;
    }
    QList<EditableOption> options = m_options;
    options.append(EditableOption{QUuid::createUuid(), QString(), false});
    setOptions(std::move(options));
    setValidationMessage(std::nullopt);
}

void CardEditorViewModel::removeOption(const QUuid &optionID)
{
    // The last remaining option cannot be removed.
    if (m_options.size() < 2)
        return;
    QList<EditableOption> options = m_options;
    options.removeIf([&](const EditableOption &option) { return option.id == optionID; });
    const bool anyCorrect = std::any_of(options.cbegin(), options.cend(),
                                        [](const EditableOption &option) { return option.isCorrect; });
    // Keeps one option marked when the correct one goes: removing A from A (correct), B and C
    // makes B correct.
    if (!anyCorrect && !options.isEmpty())
        options.first().isCorrect = true;
    setOptions(std::move(options));
    setValidationMessage(std::nullopt);
}

void CardEditorViewModel::markCorrect(const QUuid &optionID)
{
    QList<EditableOption> options = m_options;
    // Marks one option and clears the rest in the same pass, so two are never correct afterwards.
    // An id that matches no option clears every mark.
    for (EditableOption &option : options)
        option.isCorrect = option.id == optionID;
    setOptions(std::move(options));
    setValidationMessage(std::nullopt);
}

void CardEditorViewModel::removeOptionWithID(const QString &optionIDText)
{
    if (const auto id = parseUuidText(QStringView(optionIDText)))
        removeOption(*id);
}

void CardEditorViewModel::markCorrectWithID(const QString &optionIDText)
{
    // An unreadable id matches no option, as an unknown one does.
    markCorrect(parseUuidText(QStringView(optionIDText)).value_or(QUuid()));
}

void CardEditorViewModel::setOptionText(const QString &optionIDText, const QString &text)
{
    const auto id = parseUuidText(QStringView(optionIDText));
    if (!id)
        return;
    // The text is kept as typed, spaces included, so typing is not disturbed; answerOptions does
    // the trimming.
    QList<EditableOption> options = m_options;
    for (EditableOption &option : options) {
        if (option.id == *id)
            option.text = text;
    }
    setOptions(std::move(options));
}

QList<AnswerOption> CardEditorViewModel::answerOptions() const
{
    QList<AnswerOption> answers;
    for (const EditableOption &option : m_options) {
        // Options "Paris ", "" and "Rome" give "Paris" and "Rome", each with its own id and mark.
        QString text = trimmedLibraryText(option.text);
        if (!text.isEmpty())
            answers.append(AnswerOption{option.id, std::move(text), option.isCorrect});
    }
    return answers;
}

} // namespace tavrel
