#pragma once

// The view state of one deck's page and everything derived from it: the focus tiles, tag chips and
// search text, the card shown in the detail pane, and the cards, chips, counts and header line they
// give. The deck itself stays with the library view model; the model re-derives whenever that view
// model publishes a change, so QML binds to the results and never reads the deck on its own.

#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"
// Complete for the properties of those types and the guarded pointers.
#include "ViewModels/Library/FoldersViewModel.h"
#include "Deck/DeckPageServices.h"
#include "ViewModels/Notes/DeckRelatedNotesViewModel.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>
#include <cstdint>

namespace tavrel {

class DeckPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrel::FoldersViewModel *folders READ folders WRITE setFolders NOTIFY foldersChanged)
    Q_PROPERTY(QString deckId READ deckIdText WRITE setDeckIdText NOTIFY deckIdChanged)
    // Where the related notes come from; the model makes the deck's list from it.
    Q_PROPERTY(tavrel::DeckPageServices *services READ services WRITE setServices NOTIFY servicesChanged)
    // The study notes that refer to the deck; the page reloads them each time it comes on screen.
    Q_PROPERTY(tavrel::DeckRelatedNotesViewModel *relatedNotes READ relatedNotes NOTIFY relatedNotesChanged)
    // The notes as chips: {id, title (the display title), symbolName (the kind's, else "note.text")}.
    Q_PROPERTY(QVariantList noteChips READ noteChips NOTIFY relatedNotesChanged)

    // The deck as last read: its presence, title and the header's counts line.
    Q_PROPERTY(bool hasDeck READ hasDeck NOTIFY deckChanged)
    Q_PROPERTY(QString title READ title NOTIFY deckChanged)
    // The deck's symbol and accent raw value; empty without a deck.
    Q_PROPERTY(QString symbolName READ symbolName NOTIFY deckChanged)
    Q_PROPERTY(QString accent READ accent NOTIFY deckChanged)
    Q_PROPERTY(QString statsLine READ statsLine NOTIFY countsChanged)
    Q_PROPERTY(int cardCount READ cardCount NOTIFY deckChanged)
    // Raw filter value ("due", "new", ...) to the number of the deck's cards it admits.
    Q_PROPERTY(QVariantMap focusCounts READ focusCountMap NOTIFY countsChanged)

    // View state the page writes.
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QStringList selectedFilters READ selectedFilterNames NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedCardId READ selectedCardIdText WRITE setSelectedCardIdText NOTIFY selectedCardIdChanged)

    // Cards the tiles switched on admit (search and chips aside): the number a review focuses on.
    Q_PROPERTY(int focusedCardCount READ focusedCardCount NOTIFY countsChanged)
    // The play button's help: "Start review", or "Review <n> focused cards" while tiles are on.
    Q_PROPERTY(QString startReviewHelpText READ startReviewHelpText NOTIFY countsChanged)

    // Derived lists: LibraryTagRecord chips (isFiltering when switched on) and DeckCardRecord rows.
    Q_PROPERTY(QVariantList availableTags READ availableTagItems NOTIFY tagsChanged)
    Q_PROPERTY(QVariantList filteredCards READ filteredCardItems NOTIFY filteredCardsChanged)
    // The card of the detail pane as a DeckCardRecord; invalid while none is shown.
    Q_PROPERTY(QVariant selectedCard READ selectedCardItem NOTIFY filteredCardsChanged)
    Q_PROPERTY(bool hasSelectedCard READ hasSelectedCard NOTIFY filteredCardsChanged)
    Q_PROPERTY(QString focusHint READ focusHint NOTIFY filtersChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY filteredCardsChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY filteredCardsChanged)
    // Selected cards that the filters and search let through: the ones a bulk delete removes.
    Q_PROPERTY(int visibleSelectedCount READ visibleSelectedCount NOTIFY visibleSelectionChanged)

public:
    using Clock = std::function<QDateTime()>;

    explicit DeckPageModel(QObject *parent = nullptr);
    DeckPageModel(FoldersViewModel *folders, const QUuid &deckID, Clock now = {}, QObject *parent = nullptr);

    [[nodiscard]] FoldersViewModel *folders() const { return m_folders; }
    void setFolders(FoldersViewModel *folders);
    [[nodiscard]] DeckPageServices *services() const { return m_services; }
    void setServices(DeckPageServices *services);
    [[nodiscard]] DeckRelatedNotesViewModel *relatedNotes() const { return m_relatedNotes.get(); }
    [[nodiscard]] QVariantList noteChips() const;
    Q_INVOKABLE void reloadRelatedNotes();
    [[nodiscard]] const QUuid &deckID() const { return m_deckID; }
    void setDeckID(const QUuid &id);
    void setClock(Clock now);

    [[nodiscard]] const std::optional<Deck> &deck() const { return m_deck; }
    [[nodiscard]] bool hasDeck() const { return m_deck.has_value(); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString symbolName() const;
    [[nodiscard]] QString accent() const;
    // "<n> cards · <m> due", m being the deck's own due count (cards without a due date included),
    // as the library and Home show it; empty without a deck.
    [[nodiscard]] QString statsLine() const;
    [[nodiscard]] int cardCount() const;
    // The whole deck's count per filter; search, chips and tiles leave it alone.
    [[nodiscard]] int focusCount(ReviewFilter filter) const;
    Q_INVOKABLE int focusCount(const QString &filterRawValue) const;

    [[nodiscard]] const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    [[nodiscard]] const std::set<ReviewFilter> &selectedFilters() const { return m_selectedFilters; }
    // Chips are keyed by the tag's normalised name, so a chip stays on whatever ids its tags carry.
    [[nodiscard]] const QSet<QString> &selectedTagNames() const { return m_selectedTagNames; }
    [[nodiscard]] const std::optional<QUuid> &selectedCardId() const { return m_selectedCardID; }
    void setSelectedCardId(const std::optional<QUuid> &id);

    [[nodiscard]] const QList<CardTag> &availableTags() const { return m_availableTags; }
    [[nodiscard]] const QList<Flashcard> &filteredCards() const { return m_filteredCards; }
    [[nodiscard]] const std::optional<Flashcard> &selectedCard() const { return m_selectedCard; }
    [[nodiscard]] QList<QUuid> visibleSelectedCardIDs() const;
    [[nodiscard]] int focusedCardCount() const;
    [[nodiscard]] QString startReviewHelpText() const;

    // Tiles: a filter switched on or off; "Cards" clears every tile and nothing else.
    void toggleFilter(ReviewFilter filter);
    Q_INVOKABLE void toggleFilter(const QString &filterRawValue);
    Q_INVOKABLE bool isFilterSelected(const QString &filterRawValue) const;
    Q_INVOKABLE void clearFilters();
    // A chip by its record id (the id of the tag it shows) or by its normalised name.
    Q_INVOKABLE void toggleTag(const QString &chipIdOrName);
    // A row's click outside multi-selection: the shown card, or none when it was already shown.
    Q_INVOKABLE void clickCard(const QString &cardId);
    // Deletes, for good, the selected cards the filters and search let through; the others are
    // deselected first, so nothing hidden goes with them.
    Q_INVOKABLE void deleteVisibleSelectedCards();
    Q_INVOKABLE void tagSelectedCards(const QString &name);
    // Deletes one card for good; the detail pane closes when it showed that card.
    Q_INVOKABLE void deleteCard(const QString &cardId);
    // A card of the deck as a DeckCardRecord (for the preview); invalid when the deck has none.
    Q_INVOKABLE QVariant cardRecord(const QString &cardId) const;

    // Searchable text of a card: sides, type title, option texts and tag names, lower-cased.
    [[nodiscard]] static QString searchableText(const Flashcard &card);

signals:
    void foldersChanged();
    void servicesChanged();
    void relatedNotesChanged();
    void deckIdChanged();
    void deckChanged();
    // The header line, the tiles' counts or the focused count changed (the deck, the tiles or time).
    void countsChanged();
    void searchTextChanged();
    void filtersChanged();
    void selectedCardIdChanged();
    void tagsChanged();
    void filteredCardsChanged();
    void visibleSelectionChanged();

private:
    [[nodiscard]] QString deckIdText() const;
    void setDeckIdText(const QString &text);
    [[nodiscard]] QString selectedCardIdText() const;
    void setSelectedCardIdText(const QString &text);
    [[nodiscard]] QStringList selectedFilterNames() const;
    [[nodiscard]] QVariantMap focusCountMap() const;
    [[nodiscard]] QVariantList availableTagItems() const;
    [[nodiscard]] QVariantList filteredCardItems() const;
    [[nodiscard]] QVariant selectedCardItem() const;
    [[nodiscard]] bool hasSelectedCard() const { return m_selectedCard.has_value(); }
    [[nodiscard]] QString focusHint() const;
    [[nodiscard]] QString emptyTitle() const;
    [[nodiscard]] QString emptyMessage() const;
    [[nodiscard]] int visibleSelectedCount() const { return static_cast<int>(visibleSelectedCardIDs().size()); }

    [[nodiscard]] QDateTime now() const;
    // Makes the deck's related notes from the services (none without both).
    void remakeRelatedNotes();
    // Reads the deck again and derives everything from it.
    void reloadDeck();
    // The library view model published a change: derives again when the deck read is a new one.
    void libraryChanged();
    [[nodiscard]] bool isSameRead(const std::optional<Deck> &deck) const;
    void derive(std::optional<Deck> deck);
    // Derives the counts, the rows and the shown card from the deck and the view state, at one instant.
    void refilter();
    [[nodiscard]] bool passesTagFilter(const Flashcard &card) const;

    QPointer<FoldersViewModel> m_folders;
    QPointer<DeckPageServices> m_services;
    std::unique_ptr<DeckRelatedNotesViewModel> m_relatedNotes;
    QUuid m_deckID;
    Clock m_now;

    QString m_searchText;
    std::set<ReviewFilter> m_selectedFilters;
    QSet<QString> m_selectedTagNames;
    std::optional<QUuid> m_selectedCardID;

    struct DeckPageCounts {
        bool hasDeck = false;
        bool focusing = false;
        int cards = 0;
        int due = 0;
        int focused = 0;
        std::array<int, 5> focus{};
        friend bool operator==(const DeckPageCounts &, const DeckPageCounts &) = default;
    };

    std::optional<Deck> m_deck;
    DeckPageCounts m_counts;
    // Per card of the deck, in order: the filters it matched at the last derivation, one bit each.
    std::vector<std::uint8_t> m_matchMasks;
    QList<CardTag> m_availableTags;
    // Per card of the deck, in order: its searchable text, made once per read of the deck.
    QStringList m_searchTexts;
    QList<Flashcard> m_filteredCards;
    QSet<QUuid> m_filteredIDs;
    std::optional<Flashcard> m_selectedCard;
};

} // namespace tavrel
