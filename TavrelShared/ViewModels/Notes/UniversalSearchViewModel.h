#pragma once

// The command palette's search over notes, cards, decks and folders: the typed text and the latest
// results, at most 20 hits per list. A result computed for an older text never replaces a newer one.

#include "Search/UniversalSearch.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrel {

class UniversalSearchViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")
    Q_PROPERTY(QString term READ term WRITE setTerm NOTIFY termChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(bool showsNoResults READ showsNoResults NOTIFY showsNoResultsChanged)

public:
    // The hits per list of every search.
    static constexpr qsizetype searchLimit = 20;

    // Searches the text elsewhere with the same limit; nothing when the search was abandoned.
    using OffMainSearch = std::function<QCoro::Task<std::optional<UniversalSearchResults>>(QString)>;

    UniversalSearchViewModel(UniversalSearchUseCase search, OffMainSearch searchOffMain = {},
                             QObject *parent = nullptr);

    [[nodiscard]] const QString &term() const { return m_term; }
    void setTerm(const QString &term);
    [[nodiscard]] const UniversalSearchResults &results() const { return m_results; }
    [[nodiscard]] bool isSearching() const { return m_isSearching; }
    [[nodiscard]] const std::optional<QUuid> &requestID() const { return m_requestID; }
    // Whether the palette shows its state for a finished search of a non-blank text without hits.
    [[nodiscard]] bool showsNoResults() const;
    // The field filters of the query behind the current results.
    [[nodiscard]] const QList<UniversalSearchFilter> &activeFilters() const { return m_results.query.filters; }

    // Searches the current text at once, dropping the result of any search still running elsewhere.
    Q_INVOKABLE void searchNow();
    // The same through the off-main search when there is one.
    QCoro::Task<void> runSearch();
    Q_INVOKABLE void clear();
    // Ends the busy state of that search unless a newer one owns it.
    void finishSearch(const QUuid &token);

signals:
    void termChanged();
    void resultsChanged();
    void isSearchingChanged();
    void showsNoResultsChanged();

private:
    void setResults(UniversalSearchResults results);
    void setSearching(bool isSearching);
    // Notifies when the derived flag changed after a change of what it is made of.
    void publishShowsNoResults();

    QString m_term;
    UniversalSearchResults m_results;
    bool m_isSearching = false;
    UniversalSearchUseCase m_search;
    OffMainSearch m_searchOffMain;
    std::optional<QUuid> m_requestID;
    bool m_showsNoResults = false;
};

} // namespace tavrel
