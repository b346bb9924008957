/*
 * Pages through one mastery level's cards, appending each page to a list that QML reads as maps.
 * loadNextPage does the work: it hands the stored cursor to the reader, keeps the cursor that
 * comes back and skips ids already listed. reload goes through it for the first page, and
 * shouldLoadMoreAt tells the view when a row is near enough to the end to ask for another.
 */
#include "ViewModels/CardEditor/MasteryCardListViewModel.h"

#include "Foundation/Error.h"
#include "Foundation/PublishedValue.h"
#include "Foundation/Uuid.h"

#include "Library/LibraryRecords.h"

#include <QVariantMap>

namespace tavrel {

MasteryCardListViewModel::MasteryCardListViewModel(MasteryLevel mastery, qint64 totalCount, qsizetype pageSize,
                                                   PageReader loadPage, QObject *parent, Clock now)
    : QObject(parent)
    , m_mastery(mastery)
    , m_totalCount(totalCount)
    , m_pageSize(pageSize)
    , m_loadPage(std::move(loadPage))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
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
    // After a failed first read the list is empty and still open, so this tries again; a level
    // that read as empty has closed the list and is not read a second time.
    if (!m_cards.isEmpty())
        return;
    if (m_hasMore)
        loadNextPage();
}

void MasteryCardListViewModel::loadNextPage()
{
    // The read blocks, so the flag is met here when a slot or the reader calls back in during a
    // load.
    if (m_isLoading || !m_hasMore)
        return;
    publishValue(this, m_isLoading, true, &MasteryCardListViewModel::isLoadingChanged);
    MasteryListPage page;
    try {
        page = m_loadPage(m_mastery, m_pageSize, m_after);
    } catch (const Error &) {
        // Not an empty level: what is loaded stays, and the list stays open for the next try.
        publishValue(this, m_errorMessage, std::optional(QStringLiteral("The cards couldn’t be loaded. Please try again.")),
                     &MasteryCardListViewModel::errorMessageChanged);
        publishValue(this, m_isLoading, false, &MasteryCardListViewModel::isLoadingChanged);
        return;
    }
    publishValue(this, m_errorMessage, std::optional<QString>(), &MasteryCardListViewModel::errorMessageChanged);
    // The raw entry count decides, before duplicates are dropped, or a repeated card would make a
    // full page look short. With a page size of 60, 59 entries end the list; exactly 60 keep it
    // open, even if the next page is empty.
    publishValue(this, m_hasMore, page.entries.size() == m_pageSize, &MasteryCardListViewModel::hasMoreChanged);
    // A page without a cursor keeps the old one, since an empty cursor would start again from the
    // first card.
    if (page.last)
        m_after = std::move(page.last);
    // A card rescheduled since its row loaded can come again after the cursor: its row stays where it is.
    bool appended = false;
    for (MasteryListEntry &entry : page.entries) {
        if (m_loadedIDs.contains(entry.id()))
            continue;
        // The id is taken before the entry is moved from.
        m_loadedIDs.insert(entry.id());
        m_cards.append(std::move(entry));
        appended = true;
    }
    if (appended)
        emit cardsChanged();
    // Lowered last, so a slot on the signals above that asks for more returns at the guard.
    publishValue(this, m_isLoading, false, &MasteryCardListViewModel::isLoadingChanged);
}

bool MasteryCardListViewModel::shouldLoadMore(const MasteryListEntry &entry) const
{
    const qsizetype position = m_cards.indexOf(entry);
    if (position < 0)
        return false;
    // With 60 rows loaded, positions 50 to 59 qualify; with ten or fewer, every row does.
    return position >= m_cards.size() - loadAheadRows;
}

bool MasteryCardListViewModel::shouldLoadMoreAt(int row) const
{
    if (row < 0 || row >= m_cards.size())
        return false;
    return shouldLoadMore(m_cards.at(row));
}

QString MasteryCardListViewModel::questionText(const Flashcard &card)
{
    const QString question = card.document.front.plainText().trimmed();
    return question.isEmpty() ? QStringLiteral("Untitled card") : question;
}

QVariantMap MasteryCardListViewModel::row(qsizetype index, const QDateTime &now) const
{
    if (index < 0 || index >= m_cards.size())
        return {};
    const MasteryListEntry &entry = m_cards.at(index);
    const std::optional<QDateTime> &due = entry.card.reviewState.dueDate;
    return {{QStringLiteral("id"), uuidUpperText(entry.card.id)},
            {QStringLiteral("deckTitle"), entry.deckTitle},
            {QStringLiteral("front"), entry.card.document.front.previewText()},
            {QStringLiteral("question"), questionText(entry.card)},
            {QStringLiteral("dueText"), due ? relativeTimeText(*due, now) : QStringLiteral("Due now")}};
}

QVariantList MasteryCardListViewModel::rows() const
{
    // Read once, so that all rows are measured from the same moment.
    const QDateTime now = m_now();
    QVariantList rows;
    rows.reserve(m_cards.size());
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        rows.append(row(i, now));
    return rows;
}

} // namespace tavrel
