/*
 * Searches the typed text either directly in the caller or through an awaited function, and
 * publishes text, results and busy state. Each awaited run puts a fresh token in m_requestID, and
 * its outcome counts only while that token is still there. The no-hits flag derives from text,
 * busy state and results, so the setter of each recomputes it after a change.
 */
#include "ViewModels/Notes/UniversalSearchViewModel.h"

#include "Foundation/PublishedValue.h"

#include <QPointer>

#include <utility>

namespace tavrel {

UniversalSearchViewModel::UniversalSearchViewModel(UniversalSearchUseCase search, OffMainSearch searchOffMain,
                                                   QObject *parent)
    : QObject(parent), m_results(UniversalSearchResults::empty()), m_search(std::move(search)),
      m_searchOffMain(std::move(searchOffMain))
{
}

void UniversalSearchViewModel::setTerm(const QString &term)
{
    if (publishValue(this, m_term, term, &UniversalSearchViewModel::termChanged))
        publishShowsNoResults();
}

bool UniversalSearchViewModel::showsNoResults() const
{
    if (m_isSearching || m_term.trimmed().isEmpty())
        return false;
    return m_results.isEmpty();
}

void UniversalSearchViewModel::searchNow()
{
    m_requestID.reset(); // a search still running elsewhere is stale now
    if (m_term.trimmed().isEmpty()) {
        setResults(UniversalSearchResults::empty());
    } else {
        setSearching(true);
        // The text goes as typed: the use case parses it, and trims only its free words.
        setResults(m_search.execute(m_term, searchLimit));
    }
    // Results go in before the busy state ends; the other order would judge the new text by the
    // old results for a moment.
    setSearching(false);
}

QCoro::Task<void> UniversalSearchViewModel::runSearch()
{
    const QString term = m_term;
    if (!m_searchOffMain || term.trimmed().isEmpty()) {
        searchNow();
        co_return;
    }
    QPointer<UniversalSearchViewModel> self(this);
    const QUuid token = QUuid::createUuid();
    m_requestID = token;
    setSearching(true);
    OffMainSearch searchOffMain = m_searchOffMain; // the view model may go while the search runs
    std::optional<UniversalSearchResults> result = co_await searchOffMain(term);
    if (!self)
        co_return;
    // setTerm() leaves the token alone, so the text is compared too: after "cel" became "cell",
    // the hits for "cel" are dropped, yet the busy state still ends below.
    if (result && self->m_requestID == std::optional<QUuid>(token) && self->m_term == term)
        self->setResults(std::move(*result));
    self->finishSearch(token);
}

void UniversalSearchViewModel::clear()
{
    // The text must be blank first, so that searchNow() empties the results instead of searching.
    setTerm(QString());
    searchNow();
}

void UniversalSearchViewModel::finishSearch(const QUuid &token)
{
    if (m_requestID == std::optional<QUuid>(token))
        setSearching(false);
}

void UniversalSearchViewModel::setResults(UniversalSearchResults results)
{
    if (publishValue(this, m_results, std::move(results), &UniversalSearchViewModel::resultsChanged))
        publishShowsNoResults();
}

void UniversalSearchViewModel::setSearching(bool isSearching)
{
    if (publishValue(this, m_isSearching, isSearching, &UniversalSearchViewModel::isSearchingChanged))
        publishShowsNoResults();
}

void UniversalSearchViewModel::publishShowsNoResults()
{
    publishValue(this, m_showsNoResults, showsNoResults(), &UniversalSearchViewModel::showsNoResultsChanged);
}

} // namespace tavrel
