#pragma once

// The cards side of one open study note: the cards made from it with their learning state, card drafts
// proposed from its text, the deck new cards go to, ready-made seeds for the card editor with the note
// block each came from, and review sessions of the note's cards. Does nothing until reload() is called.
//
// Main thread only; every operation completes before it returns.

#include "Library/LibraryEnumerations.h"
#include "Notes/NoteCardDraftBuilder.h"
#include "Notes/NoteCardUseCases.h"
#include "Notes/StudyNoteExcerpt.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Study/StudySession.h"
#include "Study/StudySessionSettings.h"
#include "ViewModels/CardEditor/CardEditorRecords.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUuid>

#include <memory>
#include <optional>

namespace tavrel {

class StudyNoteRepository;

class NoteCardsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")
    Q_PROPERTY(int cardCount READ cardCount NOTIFY cardsChanged)
    Q_PROPERTY(int draftCount READ draftCount NOTIFY draftsChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString statusMessage READ statusMessageText NOTIFY statusMessageChanged)
    // Empty while no deck is chosen, or when the chosen deck is not in the library's deck list.
    Q_PROPERTY(QString targetDeckName READ targetDeckNameText NOTIFY targetDeckIDChanged)
    Q_PROPERTY(bool canCreateDrafts READ canCreateDrafts NOTIFY draftsChanged)

public:
    NoteCardsViewModel(const QUuid &noteID, LoadNoteCardsUseCase loadCards, CreateCardsFromNoteUseCase createCards,
                       BuildNoteStudySessionUseCase buildSession, std::shared_ptr<StudyNoteLinkDirectory> directory,
                       std::shared_ptr<StudyNoteRepository> noteRepository, QObject *parent = nullptr);
    ~NoteCardsViewModel() override;

    [[nodiscard]] const QUuid &noteID() const { return m_noteID; }
    [[nodiscard]] const QList<StudyNoteCardSummary> &cards() const { return m_cards; }
    [[nodiscard]] const QList<StudyNoteCardDraft> &drafts() const { return m_drafts; }
    [[nodiscard]] const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    [[nodiscard]] const std::optional<QUuid> &targetDeckID() const { return m_targetDeckID; }
    void setTargetDeckID(const std::optional<QUuid> &deckID);
    // For each seed last handed out, the note block it was made from.
    [[nodiscard]] const QHash<QUuid, std::optional<QUuid>> &seedSourceBlocks() const { return m_seedSourceBlocks; }

    // Reloads the cards; the first reload also chooses the deck: the note's first linked deck, else the
    // deck of its newest card, else the library's only deck.
    Q_INVOKABLE void reload();

    // Decks
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const;
    [[nodiscard]] std::optional<QString> targetDeckName() const;
    // The deck the card editor starts with: the target deck, else the library's first deck.
    [[nodiscard]] std::optional<QUuid> compositionDeckID() const;

    // Study state
    [[nodiscard]] StudyNoteStudyState studyState() const;
    // Over the cards made from those blocks (an outline section's).
    [[nodiscard]] StudyNoteStudyState studyState(const QSet<QUuid> &blockIDs) const;
    [[nodiscard]] QList<StudyNoteCardSummary> cards(const QUuid &fromBlock) const;

    // Drafts. Each drafting replaces the earlier drafts.
    // Cloze and multiple choice are drafted as such; every other type as a basic card.
    void draftCards(const StudyNoteExcerpt &excerpt, CardType type);
    Q_INVOKABLE void draftClozeCards();
    void updateDraft(const StudyNoteCardDraft &draft);
    Q_INVOKABLE void removeDraft(const QUuid &id);
    Q_INVOKABLE void clearDrafts();
    // A deck is chosen and every draft is complete.
    [[nodiscard]] bool canCreateDrafts() const;
    // Creates every draft in the target deck with its origin; false when nothing was created.
    Q_INVOKABLE bool createDraftedCards();

    // Seeds for the card editor. Each call replaces the seed-to-block map of the previous one.
    // From the selection's drafts; without any, one seed holding the selection (the front of a cloze
    // card, the answer of any other).
    [[nodiscard]] QList<CardEditorSeed> seeds(const std::optional<StudyNoteExcerpt> &selection, CardType type);
    // The note's cloze drafts as seeds; the drafts list is left alone.
    [[nodiscard]] QList<CardEditorSeed> addClozeDrafts();
    // The card editor filled the seed with other content (a restored draft): a card saved from it no
    // longer comes from the seed's block.
    void seedReplaced(const QUuid &seedID);
    // Records the origin of cards the card editor saved (from the seed, or from scratch without one),
    // and keeps their deck as the target deck.
    void saveCard(const QList<QUuid> &cardIDs, const std::optional<CardEditorSeed> &seed, const QUuid &deckID);

    // Review sessions of the note's cards (or of those made from the blocks); none without cards.
    [[nodiscard]] std::optional<StudySession> buildSession(const QString &title,
                                                           const StudySessionSettings &settings) const;
    [[nodiscard]] std::optional<StudySession> buildSession(const QString &title, const QSet<QUuid> &blockIDs,
                                                           const StudySessionSettings &settings) const;

signals:
    void cardsChanged();
    void draftsChanged();
    void statusMessageChanged();
    void targetDeckIDChanged();

private:
    [[nodiscard]] int cardCount() const { return static_cast<int>(m_cards.size()); }
    [[nodiscard]] int draftCount() const { return static_cast<int>(m_drafts.size()); }
    [[nodiscard]] QString statusMessageText() const { return m_statusMessage.value_or(QString()); }
    [[nodiscard]] QString targetDeckNameText() const { return targetDeckName().value_or(QString()); }
    [[nodiscard]] std::optional<QUuid> defaultDeckID() const;
    [[nodiscard]] QList<StudyNoteCardDraft> draftsFor(const StudyNoteExcerpt &excerpt, CardType type) const;
    [[nodiscard]] QList<CardEditorSeed> seedsFrom(const QList<StudyNoteCardDraft> &drafts);
    void setCards(QList<StudyNoteCardSummary> cards);
    void setDrafts(QList<StudyNoteCardDraft> drafts);
    void setStatusMessage(std::optional<QString> message);

    QUuid m_noteID;
    QList<StudyNoteCardSummary> m_cards;
    QList<StudyNoteCardDraft> m_drafts;
    std::optional<QString> m_statusMessage;
    std::optional<QUuid> m_targetDeckID;
    LoadNoteCardsUseCase m_loadCards;
    CreateCardsFromNoteUseCase m_createCards;
    BuildNoteStudySessionUseCase m_buildSession;
    std::shared_ptr<StudyNoteLinkDirectory> m_directory;
    std::shared_ptr<StudyNoteRepository> m_noteRepository;
    QHash<QUuid, std::optional<QUuid>> m_seedSourceBlocks;
};

} // namespace tavrel
