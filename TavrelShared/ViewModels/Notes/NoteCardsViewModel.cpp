#include "ViewModels/Notes/NoteCardsViewModel.h"

#include "Foundation/PublishedValue.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteRepository.h"

#include <exception>
#include <utility>

namespace tavrel {

namespace {

QString nothingSelectedForCardText()
{
    return QStringLiteral("There is nothing selected to make a card from.");
}

QString noClozeInNoteText()
{
    return QStringLiteral("No cloze deletions in this note yet. Wrap an answer in {{c1::\u2026}} to make one.");
}

} // namespace

NoteCardsViewModel::NoteCardsViewModel(const QUuid &noteID, LoadNoteCardsUseCase loadCards,
                                       CreateCardsFromNoteUseCase createCards,
                                       BuildNoteStudySessionUseCase buildSession,
                                       std::shared_ptr<StudyNoteLinkDirectory> directory,
                                       std::shared_ptr<StudyNoteRepository> noteRepository, QObject *parent)
    : QObject(parent), m_noteID(noteID), m_loadCards(std::move(loadCards)), m_createCards(std::move(createCards)),
      m_buildSession(std::move(buildSession)), m_directory(std::move(directory)),
      m_noteRepository(std::move(noteRepository))
{
}

NoteCardsViewModel::~NoteCardsViewModel() = default;

void NoteCardsViewModel::setCards(QList<StudyNoteCardSummary> cards)
{
    publishValue(this, m_cards, std::move(cards), &NoteCardsViewModel::cardsChanged);
}

void NoteCardsViewModel::setDrafts(QList<StudyNoteCardDraft> drafts)
{
    publishValue(this, m_drafts, std::move(drafts), &NoteCardsViewModel::draftsChanged);
}

void NoteCardsViewModel::setStatusMessage(std::optional<QString> message)
{
    publishValue(this, m_statusMessage, std::move(message), &NoteCardsViewModel::statusMessageChanged);
}

void NoteCardsViewModel::setTargetDeckID(const std::optional<QUuid> &deckID)
{
    if (m_targetDeckID == deckID)
        return;
    m_targetDeckID = deckID;
    emit targetDeckIDChanged();
    // Whether the drafts can be created depends on the deck.
    emit draftsChanged();
}

// MARK: - Loading

void NoteCardsViewModel::reload()
{
    setCards(m_loadCards.execute(m_noteID));
    if (m_targetDeckID)
        return;
    setTargetDeckID(defaultDeckID());
}

std::optional<QUuid> NoteCardsViewModel::defaultDeckID() const
{
    const std::optional<StudyNote> note = m_noteRepository->note(m_noteID);
    if (note && !note->linkedDeckIDs.isEmpty())
        return note->linkedDeckIDs.first();
    if (!m_cards.isEmpty())
        return m_cards.first().deckID;
    const QList<StudyNoteLinkTarget> decks = m_directory->deckTargets();
    if (decks.size() == 1)
        return decks.first().id;
    return std::nullopt;
}

// MARK: - Decks

QList<StudyNoteLinkTarget> NoteCardsViewModel::deckTargets() const
{
    return m_directory->deckTargets();
}

std::optional<QString> NoteCardsViewModel::targetDeckName() const
{
    if (!m_targetDeckID)
        return std::nullopt;
    for (const StudyNoteLinkTarget &target : m_directory->deckTargets()) {
        if (target.id == *m_targetDeckID)
            return target.name;
    }
    return std::nullopt;
}

std::optional<QUuid> NoteCardsViewModel::compositionDeckID() const
{
    if (m_targetDeckID)
        return m_targetDeckID;
    const QList<StudyNoteLinkTarget> decks = m_directory->deckTargets();
    if (decks.isEmpty())
        return std::nullopt;
    return decks.first().id;
}

// MARK: - Study state

StudyNoteStudyState NoteCardsViewModel::studyState() const
{
    return StudyNoteStudyState::fromCards(m_cards);
}

StudyNoteStudyState NoteCardsViewModel::studyState(const QSet<QUuid> &blockIDs) const
{
    QList<StudyNoteCardSummary> inBlocks;
    for (const StudyNoteCardSummary &card : m_cards) {
        if (card.sourceBlockID && blockIDs.contains(*card.sourceBlockID))
            inBlocks.append(card);
    }
    return StudyNoteStudyState::fromCards(inBlocks);
}

QList<StudyNoteCardSummary> NoteCardsViewModel::cards(const QUuid &fromBlock) const
{
    QList<StudyNoteCardSummary> fromThatBlock;
    for (const StudyNoteCardSummary &card : m_cards) {
        if (card.sourceBlockID == fromBlock)
            fromThatBlock.append(card);
    }
    return fromThatBlock;
}

// MARK: - Drafts

QList<StudyNoteCardDraft> NoteCardsViewModel::draftsFor(const StudyNoteExcerpt &excerpt, CardType type) const
{
    switch (type) {
    case CardType::cloze:
        return NoteCardDraftBuilder::clozeDrafts(excerpt);
    case CardType::multipleChoice: {
        std::optional<StudyNoteCardDraft> draft = NoteCardDraftBuilder::multipleChoiceDraft(excerpt);
        return draft ? QList<StudyNoteCardDraft>{std::move(*draft)} : QList<StudyNoteCardDraft>{};
    }
    default: {
        std::optional<StudyNoteCardDraft> draft = NoteCardDraftBuilder::basicDraft(excerpt);
        return draft ? QList<StudyNoteCardDraft>{std::move(*draft)} : QList<StudyNoteCardDraft>{};
    }
    }
}

void NoteCardsViewModel::draftCards(const StudyNoteExcerpt &excerpt, CardType type)
{
    setDrafts(draftsFor(excerpt, type));
    setStatusMessage(m_drafts.isEmpty() ? std::optional(nothingSelectedForCardText()) : std::nullopt);
}

void NoteCardsViewModel::draftClozeCards()
{
    const std::optional<StudyNoteDocument> document = m_noteRepository->document(m_noteID);
    if (!document)
        return;
    setDrafts(NoteCardDraftBuilder::clozeDrafts(*document));
    setStatusMessage(m_drafts.isEmpty() ? std::optional(noClozeInNoteText()) : std::nullopt);
}

void NoteCardsViewModel::updateDraft(const StudyNoteCardDraft &draft)
{
    for (qsizetype i = 0; i < m_drafts.size(); ++i) {
        if (m_drafts[i].id != draft.id)
            continue;
        QList<StudyNoteCardDraft> drafts = m_drafts;
        drafts[i] = draft;
        setDrafts(std::move(drafts));
        return;
    }
}

void NoteCardsViewModel::removeDraft(const QUuid &id)
{
    QList<StudyNoteCardDraft> drafts = m_drafts;
    drafts.removeIf([&id](const StudyNoteCardDraft &draft) { return draft.id == id; });
    setDrafts(std::move(drafts));
}

void NoteCardsViewModel::clearDrafts()
{
    setDrafts({});
    setStatusMessage(std::nullopt);
}

bool NoteCardsViewModel::canCreateDrafts() const
{
    if (!m_targetDeckID || m_drafts.isEmpty())
        return false;
    for (const StudyNoteCardDraft &draft : m_drafts) {
        if (!draft.isReadyToCreate())
            return false;
    }
    return true;
}

bool NoteCardsViewModel::createDraftedCards()
{
    if (!m_targetDeckID || m_drafts.isEmpty())
        return false;
    try {
        const QList<Flashcard> created = m_createCards.execute(m_drafts, *m_targetDeckID);
        Q_UNUSED(created);
    } catch (const StudyNoteCardOriginsNotRecorded &) {
        // The cards exist; only their way back to the note is missing.
        setDrafts({});
        reload();
        setStatusMessage(QStringLiteral("The cards were created, but their link to this note could not be recorded."));
        return true;
    } catch (const std::exception &) {
        setStatusMessage(QStringLiteral("Those cards could not be created."));
        return false;
    }
    setDrafts({});
    reload();
    setStatusMessage(std::nullopt);
    return true;
}

// MARK: - Seeds for the card editor

QList<CardEditorSeed> NoteCardsViewModel::seedsFrom(const QList<StudyNoteCardDraft> &drafts)
{
    QList<CardEditorSeed> seeds;
    seeds.reserve(drafts.size());
    m_seedSourceBlocks.clear();
    for (const StudyNoteCardDraft &draft : drafts) {
        seeds.append(CardEditorSeed{
            draft.id, draft.type,
            CardContentDocument{CardContentDocument::currentSchemaVersion, draft.front, draft.back}, draft.options});
        m_seedSourceBlocks.insert(draft.id, draft.sourceBlockID);
    }
    return seeds;
}

QList<CardEditorSeed> NoteCardsViewModel::seeds(const std::optional<StudyNoteExcerpt> &selection, CardType type)
{
    const QList<StudyNoteCardDraft> drafts = selection ? draftsFor(*selection, type) : QList<StudyNoteCardDraft>{};
    if (!drafts.isEmpty())
        return seedsFrom(drafts);

    // Nothing to draft from: the selection itself, as the question of a cloze card and as the answer of
    // any other card.
    const CardSideDocument selected = selection ? selection->fragment : CardSideDocument{};
    const bool isCloze = type == CardType::cloze;
    CardEditorSeed seed{QUuid::createUuid(),
                        type,
                        CardContentDocument{CardContentDocument::currentSchemaVersion,
                                            isCloze ? selected : CardSideDocument{},
                                            isCloze ? CardSideDocument{} : selected},
                        {}};
    m_seedSourceBlocks.clear();
    m_seedSourceBlocks.insert(seed.id, selection ? selection->firstSourceBlockID() : std::nullopt);
    return {std::move(seed)};
}

QList<CardEditorSeed> NoteCardsViewModel::addClozeDrafts()
{
    const std::optional<StudyNoteDocument> document = m_noteRepository->document(m_noteID);
    if (!document)
        return {};
    const QList<StudyNoteCardDraft> drafts = NoteCardDraftBuilder::clozeDrafts(*document);
    setStatusMessage(drafts.isEmpty() ? std::optional(noClozeInNoteText()) : std::nullopt);
    return seedsFrom(drafts);
}

void NoteCardsViewModel::seedReplaced(const QUuid &seedID)
{
    const auto found = m_seedSourceBlocks.find(seedID);
    if (found != m_seedSourceBlocks.end())
        found.value() = std::nullopt;
}

void NoteCardsViewModel::saveCard(const QList<QUuid> &cardIDs, const std::optional<CardEditorSeed> &seed,
                                  const QUuid &deckID)
{
    const std::optional<QUuid> sourceBlock =
        seed ? m_seedSourceBlocks.value(seed->id, std::nullopt) : std::optional<QUuid>();
    try {
        m_createCards.linkCards(cardIDs, m_noteID, sourceBlock);
        setStatusMessage(std::nullopt);
    } catch (const std::exception &) {
        setStatusMessage(QStringLiteral("The card was saved, but its link to this note could not be recorded."));
    }
    setTargetDeckID(deckID);
    reload();
}

// MARK: - Sessions

std::optional<StudySession> NoteCardsViewModel::buildSession(const QString &title,
                                                             const StudySessionSettings &settings) const
{
    return m_buildSession.execute(m_noteID, title, std::nullopt, settings);
}

std::optional<StudySession> NoteCardsViewModel::buildSession(const QString &title, const QSet<QUuid> &blockIDs,
                                                             const StudySessionSettings &settings) const
{
    return m_buildSession.execute(m_noteID, title, blockIDs, settings);
}

} // namespace tavrel
