#include "ViewModels/CardEditor/MasteryCardListViewModel.h"

#include "Foundation/PublishedValue.h"
#include "Foundation/Uuid.h"

#include <QVariantMap>

namespace tavrel {

MasteryCardListViewModel::MasteryCardListViewModel(MasteryLevel mastery, qint64 totalCount, qsizetype pageSize,
                                                   PageReader loadPage, QObject *parent)
    : QObject(parent), m_mastery(mastery), m_totalCount(totalCount), m_pageSize(pageSize), m_loadPage(std::move(loadPage))
{
}

QString MasteryCardListViewModel::title() const
{
    switch (m_mastery) {
    case MasteryLevel::new_:
        return QStringLiteral("New cards");
    case MasteryLevel::learning:
        return QStringLiteral("Learning");
    case MasteryLevel::mastered:
        break;
    }
    return QStringLiteral("Cards mastered");
}

void MasteryCardListViewModel::reload()
{
    if (!m_cards.isEmpty())
        return;
    if (m_hasMore)
        loadNextPage();
}

void MasteryCardListViewModel::loadNextPage()
{
    if (m_isLoading || !m_hasMore)
        return;
    publishValue(this, m_isLoading, true, &MasteryCardListViewModel::isLoadingChanged);
    const QList<MasteryListEntry> page = m_loadPage(m_mastery, m_pageSize, m_cards.size());
    publishValue(this, m_hasMore, page.size() == m_pageSize, &MasteryCardListViewModel::hasMoreChanged);
    if (!page.isEmpty()) {
        m_cards.append(page);
        emit cardsChanged();
    }
    publishValue(this, m_isLoading, false, &MasteryCardListViewModel::isLoadingChanged);
}

bool MasteryCardListViewModel::shouldLoadMore(const MasteryListEntry &entry) const
{
    const qsizetype position = m_cards.indexOf(entry);
    if (position < 0)
        return false;
    return position >= m_cards.size() - loadAheadRows;
}

bool MasteryCardListViewModel::shouldLoadMoreAt(int row) const
{
    if (row < 0 || row >= m_cards.size())
        return false;
    return shouldLoadMore(m_cards.at(row));
}

QVariantList MasteryCardListViewModel::rows() const
{
    QVariantList rows;
    rows.reserve(m_cards.size());
    for (const MasteryListEntry &entry : m_cards) {
        rows.append(QVariantMap{{QStringLiteral("id"), uuidUpperText(entry.card.id)},
                                {QStringLiteral("deckTitle"), entry.deckTitle},
                                {QStringLiteral("front"), entry.card.document.front.previewText()}});
    }
    return rows;
}

} // namespace tavrel
