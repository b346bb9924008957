#pragma once

// One deck's cards as a searchable, tag-filtered grid or list, with a selection of cards that can be
// tagged, untagged or deleted in one step. The deck is read synchronously, or off the main thread
// through a reader whose results are dropped once a newer load or a reload made them stale.

#include "Library/LibraryEntities.h"
#include "Library/UseCases/DeckUseCases.h"
#include "Library/UseCases/FlashcardUseCases.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrel {

class CardsGridViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container for one deck.")
    Q_PROPERTY(bool hasLoadedDeck READ hasLoadedDeck NOTIFY hasLoadedDeckChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(Layout layout READ layout WRITE setLayout NOTIFY layoutChanged)
    Q_PROPERTY(bool isSelecting READ isSelecting NOTIFY isSelectingChanged)
    // Empty while there is nothing to report; the screen may clear it once shown.
    Q_PROPERTY(QString operationMessage READ operationMessageText WRITE setOperationMessageText NOTIFY operationMessageChanged)
    Q_PROPERTY(QString title READ title NOTIFY deckChanged)
    Q_PROPERTY(bool hasCards READ hasCards NOTIFY deckChanged)
    Q_PROPERTY(bool isDeckMissing READ isDeckMissing NOTIFY deckChanged)
    // What the grid shows: LibraryCardRecord values of filteredCards, in deck order.
    Q_PROPERTY(QVariantList cardItems READ cardItems NOTIFY filteredCardsChanged)
    // LibraryTagRecord values of availableTags, each marked while it filters the grid.
    Q_PROPERTY(QVariantList tagItems READ tagItems NOTIFY tagItemsChanged)
    // The selected cards (the selection's card ids).
    Q_PROPERTY(tavrel::LibrarySelectionRecord selection READ selection NOTIFY selectedCardIDsChanged)

public:
    enum class Layout { grid, list };
    Q_ENUM(Layout)

    // Reads the bound deck with its cards elsewhere; nothing when it is absent or the read was dropped.
    using DeckReader = std::function<QCoro::Task<std::optional<Deck>>()>;

    // Without a reader the deck is read at once and the initial deck is not used; with one the
    // initial deck (for example its header without cards) shows until the first load.
    CardsGridViewModel(QUuid deckId, std::optional<Deck> initialDeck, LoadDeckDetailUseCase loadDeckDetail,
                       DeckReader loadDeckOffMain = {},
                       std::optional<UpdateFlashcardUseCase> updateFlashcard = std::nullopt,
                       std::optional<DeleteFlashcardUseCase> deleteFlashcard = std::nullopt,
                       QObject *parent = nullptr);

    [[nodiscard]] const QUuid &deckId() const { return m_deckId; }
    [[nodiscard]] const std::optional<Deck> &deck() const { return m_deck; }
    [[nodiscard]] bool hasLoadedDeck() const { return m_hasLoadedDeck; }
    [[nodiscard]] const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    [[nodiscard]] Layout layout() const { return m_layout; }
    void setLayout(Layout layout);
    [[nodiscard]] const QSet<QUuid> &selectedTagIDs() const { return m_selectedTagIDs; }
    [[nodiscard]] const QSet<QUuid> &selectedCardIDs() const { return m_selectedCardIDs; }
    [[nodiscard]] bool isSelecting() const { return m_isSelecting; }
    [[nodiscard]] const std::optional<QString> &operationMessage() const { return m_operationMessage; }
    void setOperationMessage(std::optional<QString> message);
    [[nodiscard]] const std::optional<QUuid> &appearanceLoadID() const { return m_appearanceLoadID; }
    [[nodiscard]] bool isPreparing() const { return m_isPreparing; }

    // Derived on every read from the current deck; nothing is cached.
    [[nodiscard]] QList<Flashcard> filteredCards() const;
    // One tag per normalised name (the first met), ascending by normalised name.
    [[nodiscard]] QList<CardTag> availableTags() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool hasCards() const { return m_deck && !m_deck->cards.isEmpty(); }
    [[nodiscard]] bool isDeckMissing() const { return !m_deck.has_value(); }
    // Front, back, option texts, each tag's name and normalised name, and the type's label, joined
    // with one space and lower-cased.
    [[nodiscard]] static QString searchableText(const Flashcard &card);

    void toggleTagFilter(const QUuid &tagID);

    // For QML: identifiers as LibraryTreeRecords texts; a text that names nothing changes nothing.
    [[nodiscard]] QVariantList cardItems() const;
    [[nodiscard]] QVariantList tagItems() const;
    [[nodiscard]] LibrarySelectionRecord selection() const { return LibrarySelectionRecord{{}, {}, m_selectedCardIDs}; }
    Q_INVOKABLE void toggleTagFilterWithID(const QString &tagID);
    Q_INVOKABLE void toggleCardSelectionWithID(const QString &cardID);
    Q_INVOKABLE void removeTagWithID(const QString &tagID);

    // Loading
    Q_INVOKABLE void reload();
    // Starts the preparation load unless the deck is loaded or a preparation runs.
    Q_INVOKABLE void prepare();
    // Each time the grid comes on screen.
    QCoro::Task<void> appear();

    // Selection and bulk actions
    Q_INVOKABLE void beginSelection();
    Q_INVOKABLE void endSelection();
    void toggleCardSelection(const QUuid &cardID);
    Q_INVOKABLE void assignTag(const QString &name);
    void removeTag(const QUuid &tagID);
    Q_INVOKABLE void deleteSelection();

signals:
    void deckChanged();
    void hasLoadedDeckChanged();
    void searchTextChanged();
    void layoutChanged();
    void selectedTagIDsChanged();
    void selectedCardIDsChanged();
    void isSelectingChanged();
    void operationMessageChanged();
    // Whenever the deck, the search text or the tag filter changes.
    void filteredCardsChanged();
    // Whenever the deck or the tag filter changes.
    void tagItemsChanged();
    // Internal: the running preparation load has finished.
    void preparationFinished();

private:
    QCoro::Task<void> loadForAppearance();
    QCoro::Task<void> runPreparation();
    // Saves the selected cards among `cards`, stopping at the first failure.
    void updateSelection(const QList<Flashcard> &cards, const QString &successMessage);
    void markLoaded();
    [[nodiscard]] QString operationMessageText() const { return m_operationMessage.value_or(QString()); }
    void setOperationMessageText(const QString &text);
    // The searchable texts of the loaded cards, in card order, made again whenever the card list changes.
    [[nodiscard]] const QStringList &searchableTexts() const;

    QUuid m_deckId;
    LoadDeckDetailUseCase m_loadDeckDetail;
    DeckReader m_loadDeckOffMain;
    std::optional<UpdateFlashcardUseCase> m_updateFlashcard;
    std::optional<DeleteFlashcardUseCase> m_deleteFlashcard;

    std::optional<Deck> m_deck;
    bool m_hasLoadedDeck = false;
    QString m_searchText;
    Layout m_layout = Layout::grid;
    QSet<QUuid> m_selectedTagIDs;
    QSet<QUuid> m_selectedCardIDs;
    bool m_isSelecting = false;
    std::optional<QString> m_operationMessage;
    std::optional<QUuid> m_appearanceLoadID;
    bool m_isPreparing = false;
    bool m_hasAppeared = false;
    // Search texts are derived from the cards alone, so they stay valid while the grid holds the same card
    // list; holding a copy of that list keeps its buffer alive, so a new or edited list never shares its
    // address and always rebuilds them.
    mutable QList<Flashcard> m_searchedCards;
    mutable QStringList m_searchTexts;
};

} // namespace tavrel
