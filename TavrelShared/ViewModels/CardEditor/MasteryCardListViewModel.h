#pragma once

// The cards of one mastery level with their deck titles, read a page at a time as the list scrolls:
// the first page when the sheet shows, the next when one of the last ten loaded rows comes on screen,
// and none once a page comes back short. Reads are synchronous and never fail (a failed read is an
// empty page, which ends the list).

#include "Library/LibraryEnumerations.h"
#include "Progress/ProgressRepository.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrel {

class MasteryCardListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container for one mastery level.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(qint64 totalCount READ totalCount CONSTANT)
    // One map per loaded row: "id" (the card's upper-case id), "deckTitle", "front" (the front's text).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY cardsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)

public:
    // (level, limit, offset) -> at most `limit` entries of the level, skipping `offset` of them.
    using PageReader = std::function<QList<MasteryListEntry>(MasteryLevel level, qsizetype limit, qsizetype offset)>;

    static constexpr qsizetype defaultPageSize = 60;
    // A row this close to the end of the loaded list asks for the next page.
    static constexpr qsizetype loadAheadRows = 10;

    MasteryCardListViewModel(MasteryLevel mastery, qint64 totalCount, qsizetype pageSize, PageReader loadPage,
                             QObject *parent = nullptr);

    [[nodiscard]] MasteryLevel mastery() const { return m_mastery; }
    [[nodiscard]] qint64 totalCount() const { return m_totalCount; }
    [[nodiscard]] qsizetype pageSize() const { return m_pageSize; }
    [[nodiscard]] const QList<MasteryListEntry> &cards() const { return m_cards; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] bool hasMore() const { return m_hasMore; }
    // "New cards", "Learning", "Cards mastered".
    [[nodiscard]] QString title() const;

    // Loads the first page unless rows are loaded already or the list has ended.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void loadNextPage();
    // Whether the row of `entry` (first equal entry) is one of the last ten loaded rows.
    [[nodiscard]] bool shouldLoadMore(const MasteryListEntry &entry) const;
    // The same question for the row at `row` of `rows`.
    Q_INVOKABLE bool shouldLoadMoreAt(int row) const;
    [[nodiscard]] QVariantList rows() const;

signals:
    void cardsChanged();
    void isLoadingChanged();
    void hasMoreChanged();

private:
    MasteryLevel m_mastery;
    qint64 m_totalCount;
    qsizetype m_pageSize;
    PageReader m_loadPage;
    QList<MasteryListEntry> m_cards;
    bool m_isLoading = false;
    bool m_hasMore = true;
};

} // namespace tavrel
