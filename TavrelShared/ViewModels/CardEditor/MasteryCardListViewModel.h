#pragma once

// The cards of one mastery level with their deck titles, read a page at a time as the list scrolls:
// the first page when the sheet shows, the next when one of the last ten loaded rows comes on screen,
// and none once a page comes back short. Reads are synchronous; a page that cannot be read keeps
// what is loaded and the list open, and says so.

#include "Library/LibraryEnumerations.h"
#include "Progress/ProgressRepository.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrel {

class MasteryCardListViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container for one mastery level.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(qint64 totalCount READ totalCount CONSTANT)
    // One map per loaded row: "id" (the card's upper-case id), "deckTitle", "front" (the front's text),
    // "question" (the front's plain text trimmed, or "Untitled card") and "dueText" ("Due now" without
    // a due date, else the date relative to the moment the rows are read: "in 3 days").
    Q_PROPERTY(QVariantList rows READ rows NOTIFY cardsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    // Empty unless the last page could not be read.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)

public:
    // (level, limit, after) -> at most `limit` entries of the level after the cursor (none: from the
    // first), with the cursor of the last row read. Throws the store's typed error when the page
    // cannot be read.
    using PageReader = std::function<MasteryListPage(MasteryLevel level, qsizetype limit,
                                                     const std::optional<MasteryListCursor> &after)>;
    using Clock = std::function<QDateTime()>;

    static constexpr qsizetype defaultPageSize = 60;
    // A row this close to the end of the loaded list asks for the next page.
    static constexpr qsizetype loadAheadRows = 10;

    // Without a clock the rows' due texts are measured from the system clock.
    MasteryCardListViewModel(MasteryLevel mastery, qint64 totalCount, qsizetype pageSize, PageReader loadPage,
                             QObject *parent = nullptr, Clock now = {});

    [[nodiscard]] MasteryLevel mastery() const { return m_mastery; }
    [[nodiscard]] qint64 totalCount() const { return m_totalCount; }
    [[nodiscard]] qsizetype pageSize() const { return m_pageSize; }
    [[nodiscard]] const QList<MasteryListEntry> &cards() const { return m_cards; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] bool hasMore() const { return m_hasMore; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // "New cards", "Learning", "Cards mastered".
    [[nodiscard]] QString title() const;

    // Loads the first page unless rows are loaded already or the list has ended.
    Q_INVOKABLE void reload();
    // Asks for the page after the cursor of the last row read. A card already listed keeps its one
    // row. A page that cannot be read keeps `cards`, `hasMore` and the cursor and sets errorMessage;
    // the next page that reads clears it.
    Q_INVOKABLE void loadNextPage();
    // Whether the row of `entry` (first equal entry) is one of the last ten loaded rows.
    [[nodiscard]] bool shouldLoadMore(const MasteryListEntry &entry) const;
    // The same question for the row at `row` of `rows`.
    Q_INVOKABLE bool shouldLoadMoreAt(int row) const;
    [[nodiscard]] QVariantList rows() const;
    // The map of one loaded row (as in `rows`), its due text measured from `now`; empty out of range.
    [[nodiscard]] QVariantMap row(qsizetype index, const QDateTime &now) const;
    [[nodiscard]] QDateTime now() const { return m_now(); }
    // One row's question, as the rows show it.
    [[nodiscard]] static QString questionText(const Flashcard &card);

signals:
    void cardsChanged();
    void isLoadingChanged();
    void hasMoreChanged();
    void errorMessageChanged();

private:
    MasteryLevel m_mastery;
    qint64 m_totalCount;
    qsizetype m_pageSize;
    PageReader m_loadPage;
    QList<MasteryListEntry> m_cards;
    QSet<QUuid> m_loadedIDs;
    std::optional<MasteryListCursor> m_after;
    bool m_isLoading = false;
    bool m_hasMore = true;
    std::optional<QString> m_errorMessage;
    Clock m_now;

    [[nodiscard]] QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
};

} // namespace tavrel
