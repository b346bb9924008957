/*
 * Stands between a search field with its result list and the universal search view model. Each
 * edit reaches the view model at once, but the search itself waits for a timer that every further
 * edit restarts. When results arrive they are shown as up to four sections whose rows share one
 * running index, and the selection is a number in that index. Whether a search is still waiting,
 * and whether the results belong to the current text, decide both the state shown and whether a
 * row may be opened.
 */
#include "Library/SearchPalette.h"

#include "Foundation/SentenceText.h"
#include "Library/LibraryEnumerations.h"
#include "Notes/StudyNoteProperties.h"
#include "Notes/StudyNoteSummary.h"
#include "Search/UniversalSearch.h"
#include "ViewModels/Library/LibraryTreeRecords.h"
#include "ViewModels/Notes/StudyNoteSummaryRecord.h"
#include "ViewModels/Notes/UniversalSearchViewModel.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>

#include <algorithm>
#include <utility>

namespace tavrel {

namespace {

QString searchPaletteCardSymbol(CardType type)
{
    // There is no default case, so a compiler that checks switches can point out a card type added
    // later; the return below covers a value outside the enumeration.
    switch (type) {
    case CardType::basic: return QStringLiteral("rectangle.on.rectangle");
    case CardType::basicReverse: return QStringLiteral("arrow.left.arrow.right");
    case CardType::typedAnswer: return QStringLiteral("keyboard");
    case CardType::cloze: return QStringLiteral("ellipsis.rectangle");
    case CardType::multipleChoice: return QStringLiteral("checklist");
    case CardType::imageBased: return QStringLiteral("photo");
    }
    return QStringLiteral("rectangle.on.rectangle");
}

// These keys are common to rows of every kind. `sections` adds "index" to each row and "deckId" to
// cards, and `rowToOpen` adds "kind".
QVariantMap searchPaletteRow(const QString &id, const QString &symbolName, const QString &title, const QString &subtitle)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("symbolName"), symbolName},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle}};
}

} // namespace

SearchPalette::SearchPalette(QObject *parent) : QObject(parent)
{
    // Starting a running single-shot timer begins its interval again, so the search runs once, a
    // full interval after the last edit.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMilliseconds);
    connect(&m_debounce, &QTimer::timeout, this, &SearchPalette::runDebouncedSearch);
}

QObject *SearchPalette::modelObject() const
{
    return m_model;
}

void SearchPalette::setModelObject(QObject *model)
{
    setModel(qobject_cast<UniversalSearchViewModel *>(model));
}

void SearchPalette::setModel(UniversalSearchViewModel *model)
{
    if (model == m_model)
        return;
    // The handles are kept because a connection to a lambda can be cut only through its handle.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // A search still waiting was meant for the previous view model; left running, the timer would
    // start it on the new one.
    cancelPendingSearch();
    m_model = model;
    if (m_model) {
        // Direct connections run in the order they were made: on new results the sections are
        // announced first, then the selection returns to the top, and then the state is announced.
        m_connections = {
            connect(m_model, &UniversalSearchViewModel::termChanged, this, &SearchPalette::termChanged),
            connect(m_model, &UniversalSearchViewModel::termChanged, this, &SearchPalette::resultsStateChanged),
            connect(m_model, &UniversalSearchViewModel::resultsChanged, this, &SearchPalette::sectionsChanged),
            connect(m_model, &UniversalSearchViewModel::resultsChanged, this, &SearchPalette::resetSelection),
            connect(m_model, &UniversalSearchViewModel::resultsChanged, this, &SearchPalette::resultsStateChanged),
            connect(m_model, &UniversalSearchViewModel::showsNoResultsChanged, this, &SearchPalette::resultsStateChanged),
            connect(m_model, &UniversalSearchViewModel::isSearchingChanged, this, &SearchPalette::isSearchingChanged),
            connect(m_model, &UniversalSearchViewModel::isSearchingChanged, this, &SearchPalette::resultsStateChanged),
            connect(m_model, &QObject::destroyed, this, [this] { setModel(nullptr); }),
        };
    }
    // Counts rows through `m_model`, so it has to come after the assignment. The signals below are
    // sent without comparing, as everything read through the view model may differ now.
    resetSelection();
    emit modelChanged();
    emit isSearchingChanged();
    emit termChanged();
    emit sectionsChanged();
    emit resultsStateChanged();
}

QString SearchPalette::term() const
{
    return m_model ? m_model->term() : QString();
}

void SearchPalette::setTerm(const QString &term)
{
    if (!m_model || term == m_model->term())
        return;
    // The text is stored before the search is scheduled, because scheduling announces a new state
    // that is worked out from this text.
    m_model->setTerm(term);
    scheduleSearch();
}

bool SearchPalette::isSearching() const
{
    // The wait before a search counts as searching, so the busy state begins with the first
    // keystroke.
    return isSearchPending() || (m_model && m_model->isSearching());
}

// The order of the checks matters. "noMatches" needs a finished search for the present text, so it
// does not flash up while typing. Older results stay on show during a new search: with hits for
// "bio" listed, typing "biol" remains "results" until the new ones arrive. "searching" therefore
// appears only when there is nothing to show.
QString SearchPalette::resultsState() const
{
    if (!m_model)
        return QStringLiteral("prompt");
    if (m_model->showsNoResults() && !isSearchPending() && resultsAreForCurrentTerm())
        return QStringLiteral("noMatches");
    if (!m_model->results().isEmpty())
        return QStringLiteral("results");
    // A text that is being searched is not a prompt to type; a blank one never gets that far.
    if (isSearching() && !m_model->term().trimmed().isEmpty() && !resultsAreForCurrentTerm())
        return QStringLiteral("searching");
    return QStringLiteral("prompt");
}

// Needs a view model, which both callers check first. Parsed queries are compared rather than raw
// texts, so two spellings that parse to equal queries count as the same search.
bool SearchPalette::resultsAreForCurrentTerm() const
{
    // The results carry the query they were searched for, so this holds across palette openings: a text
    // typed and left before its debounce ended is not yet searched, whatever the old results say.
    return m_model->results().query == UniversalSearchQuery::parse(m_model->term());
}

QVariantList SearchPalette::sections() const
{
    QVariantList sections;
    if (!m_model)
        return sections;
    const UniversalSearchResults &results = m_model->results();
    const auto addSection = [&sections](const QString &title, const QString &kind, const QVariantList &rows) {
        // A kind without hits gets no section, and so no heading.
        if (!rows.isEmpty())
            sections.append(QVariantMap{{QStringLiteral("title"), title.toUpper()},
                                        {QStringLiteral("kind"), kind},
                                        {QStringLiteral("rows"), rows}});
    };
    QVariantList rows;
    int index = 0;
    const auto addRow = [&rows, &index](QVariantMap row) {
        // The index runs on across sections: after two notes at 0 and 1, three cards get 2, 3 and
        // 4 and the first deck gets 5. The selection uses these same numbers, so the order of the
        // sections here is also the order in which the selection moves.
        row.insert(QStringLiteral("index"), index++);
        rows.append(row);
    };
    for (const StudyNoteSummary &note : results.notes)
        addRow(searchPaletteRow(libraryRecordID(note.id),
                                note.properties.kind ? symbolName(*note.properties.kind) : QStringLiteral("note.text"),
                                displayTitle(note), noteSubtitle(note)));
    // `std::exchange` hands over the collected rows and leaves an empty list for the next kind,
    // while the index keeps counting.
    addSection(tr("Notes"), QStringLiteral("note"), std::exchange(rows, {}));
    for (const UniversalSearchCardHit &card : results.cards) {
        QVariantMap row = searchPaletteRow(libraryRecordID(card.cardID), searchPaletteCardSymbol(card.type),
                                           card.questionText.isEmpty() ? tr("Untitled card") : card.questionText,
                                           card.deckTitle);
        // "id" remains the card's own; the deck's id travels beside it, on card rows only.
        row.insert(QStringLiteral("deckId"), libraryRecordID(card.deckID));
        addRow(std::move(row));
    }
    addSection(tr("Cards"), QStringLiteral("card"), std::exchange(rows, {}));
    for (const Deck &deck : results.decks)
        addRow(searchPaletteRow(libraryRecordID(deck.id), deck.symbolName, deck.title, deck.subtitle));
    addSection(tr("Decks"), QStringLiteral("deck"), std::exchange(rows, {}));
    for (const Folder &folder : results.folders)
        addRow(searchPaletteRow(libraryRecordID(folder.id), folder.symbolName, folder.name,
                                countedNoun(folder.deckCount(), QStringLiteral("deck"))));
    addSection(tr("Folders"), QStringLiteral("folder"), std::exchange(rows, {}));
    return sections;
}

int SearchPalette::rowCount() const
{
    // This total is the limit for the selection, so it has to equal the number of rows that
    // `sections` builds.
    return m_model ? static_cast<int>(m_model->results().totalCount()) : 0;
}

void SearchPalette::resetSelection()
{
    // -1 stands for no selection. New results select the first row again, even if the row selected
    // before is still among them.
    const int first = rowCount() > 0 ? 0 : -1;
    if (first == m_selectedIndex)
        return;
    m_selectedIndex = first;
    emit selectedIndexChanged();
}

void SearchPalette::moveSelection(int delta)
{
    const int count = rowCount();
    // With no rows the upper bound below would be -1, under the lower one, which `std::clamp` does
    // not allow.
    if (count == 0)
        return;
    // The selection stops at the ends and does not wrap: with five rows, moving down from 4 gives
    // 4 again, which `selectRow` ignores.
    selectRow(std::clamp(m_selectedIndex + delta, 0, count - 1));
}

void SearchPalette::selectRow(int index)
{
    if (index < 0 || index >= rowCount() || index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged();
}

// Gives the selected row as `sections` built it, or an empty map when there is nothing to open.
QVariantMap SearchPalette::rowToOpen() const
{
    // Rows of an older text would open what the field no longer asks for.
    if (!m_model || m_selectedIndex < 0 || isSearchPending() || !resultsAreForCurrentTerm())
        return {};
    // The sections are built afresh and searched by index: with two notes and three cards, a
    // selection of 3 passes over the notes and finds the second card.
    for (const QVariant &section : sections()) {
        const QVariantMap map = section.toMap();
        for (const QVariant &row : map.value(QStringLiteral("rows")).toList()) {
            QVariantMap found = row.toMap();
            if (found.value(QStringLiteral("index")).toInt() != m_selectedIndex)
                continue;
            // The kind is stored on the section, so it is copied into the row; without it the
            // caller could not tell a card's id from a deck's.
            found.insert(QStringLiteral("kind"), map.value(QStringLiteral("kind")));
            return found;
        }
    }
    return {};
}

// Starting also restarts a timer that is already running. The busy flag and the results state both
// depend on the wait, so they are announced along with it, whether or not their values changed.
void SearchPalette::setPending(bool pending)
{
    if (pending)
        m_debounce.start();
    else
        m_debounce.stop();
    emit isSearchPendingChanged();
    emit isSearchingChanged();
    emit resultsStateChanged();
}

void SearchPalette::scheduleSearch()
{
    setPending(true);
}

// Nothing is done when the task ends, because results reach the palette through the view model's
// signals. The task is tied to this object as its context.
void SearchPalette::search()
{
    // Without an off-main search the view model searches at once; either way a result for an older
    // text never replaces a newer one.
    if (m_model)
        QCoro::connect(m_model->runSearch(), this, [] {});
}

void SearchPalette::runDebouncedSearch()
{
    // The busy state is the view model's from here, so the palette never shows a gap between the two.
    search();
    // The single-shot timer has already run out here; the call is needed for its signals.
    setPending(false);
}

// Searches without waiting for the timer. Stopping it afterwards keeps the same text from being
// searched a second time.
void SearchPalette::submit()
{
    search();
    setPending(false);
}

void SearchPalette::cancelPendingSearch()
{
    // Without a waiting search nothing is emitted.
    if (m_debounce.isActive())
        setPending(false);
}

void SearchPalette::clear()
{
    if (!m_model)
        return;
    // Must be read before the view model is cleared, as the text is gone afterwards.
    const bool hadText = !m_model->term().isEmpty();
    m_model->clear();
    // Clearing changes the text like typing does, so one more (empty) search is scheduled.
    if (hadText)
        scheduleSearch();
}

// Joins the course, the kind and the first two tags, leaving out what the note lacks. A note with
// the course "Biology", no kind and the tags cells, dna and exam reads "Biology · #cells · #dna";
// one with none of these shows its preview text.
QString SearchPalette::noteSubtitle(const StudyNoteSummary &note)
{
    QStringList parts;
    if (note.properties.course)
        parts.append(*note.properties.course);
    if (note.properties.kind)
        parts.append(title(*note.properties.kind));
    for (qsizetype i = 0; i < std::min<qsizetype>(2, note.tags.size()); ++i)
        parts.append(QLatin1Char('#') + note.tags[i].name);
    return parts.isEmpty() ? note.preview : parts.join(QStringLiteral(" · "));
}

} // namespace tavrel
