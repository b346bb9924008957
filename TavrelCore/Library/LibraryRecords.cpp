/*
 * Supplies the behaviour of the library's activity, archive, goal and profile records: raw texts
 * and their parsing, wording for points in time, derived figures and hashes. Parsing goes back
 * through the raw texts and gives nullopt for a text it does not know, leaving the decision to the
 * caller. Both relative time functions take the present as an argument and pick the largest unit
 * that fits; ActivityEvent::relativeTime is the one place here that reads the clock. The hashes
 * combine the records' fields with a seed, for use in Qt's hash containers.
 */
#include "Library/LibraryRecords.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <cmath>

namespace tavrel {

QString rawValue(ActivityEvent::Kind kind)
{
    using K = ActivityEvent::Kind;
    switch (kind) {
    case K::reviewed: return QStringLiteral("reviewed");
    case K::created: return QStringLiteral("created");
    case K::mastered: return QStringLiteral("mastered");
    case K::goalReached: return QStringLiteral("goalReached");
    case K::streak: return QStringLiteral("streak");
    }
    return {};
}

// Compares the text with rawValue of each kind, so the two directions cannot drift apart. The
// match is exact and case-sensitive; "Reviewed" or an empty text gives nullopt.
std::optional<ActivityEvent::Kind> activityKindFromRawValue(QStringView text)
{
    using K = ActivityEvent::Kind;
    // This list is separate from the switch in rawValue: a kind left out here could be written but
    // not read back.
    for (K kind : {K::reviewed, K::created, K::mastered, K::goalReached, K::streak}) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

QString symbolName(ActivityEvent::Kind kind)
{
    using K = ActivityEvent::Kind;
    switch (kind) {
    case K::reviewed: return QStringLiteral("checkmark.circle.fill");
    case K::created: return QStringLiteral("plus.circle.fill");
    case K::mastered: return QStringLiteral("star.fill");
    case K::goalReached: return QStringLiteral("target");
    case K::streak: return QStringLiteral("flame.fill");
    }
    return {};
}

// Units have fixed lengths, a month being 30 days and a year 365, and the division drops the
// remainder. A date 90000 seconds before now gives 90000 / 86400 = 1, so "1 day ago"; one 364 days
// ahead reads "in 12 mo.".
QString relativeTimeText(const QDateTime &date, const QDateTime &now)
{
    // Positive when the date lies after now. The sign only chooses between "in" and "ago"; the
    // units work on the magnitude.
    const qint64 seconds = now.secsTo(date);
    const qint64 magnitude = seconds < 0 ? -seconds : seconds;
    struct Unit {
        qint64 seconds;
        const char *singular;
        const char *plural;
    };
    // Largest unit that fits at least once; abbreviated as the platform does.
    static constexpr std::array units{
        Unit{365 * 86400, "yr.", "yr."}, Unit{30 * 86400, "mo.", "mo."}, Unit{7 * 86400, "wk.", "wk."},
        Unit{86400, "day", "days"},      Unit{3600, "hr.", "hr."},       Unit{60, "min.", "min."},
        Unit{1, "sec.", "sec."},
    };
    // These starting values survive only when the difference is zero, which then reads "in 0
    // sec.".
    qint64 amount = magnitude;
    const char *label = "sec.";
    // The order from largest to smallest matters, since the first unit that fits ends the search;
    // with seconds first, no other unit would ever be chosen.
    for (const Unit &unit : units) {
        if (magnitude >= unit.seconds) {
            amount = magnitude / unit.seconds;
            label = amount == 1 ? unit.singular : unit.plural;
            break;
        }
    }
    const QString quantity = QStringLiteral("%1 %2").arg(amount).arg(QString::fromLatin1(label));
    return seconds < 0 ? QStringLiteral("%1 ago").arg(quantity) : QStringLiteral("in %1").arg(quantity);
}

// Same choice of unit as relativeTimeText, but with the words written out and with "now" for a
// zero difference.
QString relativeFullUnitsText(const QDateTime &date, const QDateTime &now)
{
    const qint64 seconds = now.secsTo(date);
    const qint64 magnitude = seconds < 0 ? -seconds : seconds;
    struct Unit {
        qint64 seconds;
        const char *one;
        const char *many;
    };
    static constexpr Unit units[] = {{365 * 86400, "year", "years"}, {30 * 86400, "month", "months"},
                                     {7 * 86400, "week", "weeks"},   {86400, "day", "days"},
                                     {3600, "hour", "hours"},        {60, "minute", "minutes"},
                                     {1, "second", "seconds"}};
    for (const Unit &unit : units) {
        if (magnitude < unit.seconds)
            continue;
        const qint64 count = magnitude / unit.seconds;
        const QString amount = QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit.one : unit.many));
        return seconds > 0 ? QStringLiteral("in %1").arg(amount) : QStringLiteral("%1 ago").arg(amount);
    }
    // Reached only when the difference is zero, since one second already fits the last unit.
    return QStringLiteral("now");
}

QString ActivityEvent::relativeTime() const
{
    // The clock is read on each call, so the text ages between calls. UTC is enough because secsTo
    // compares instants, whatever time zone the date is held in.
    return relativeTimeText(date, QDateTime::currentDateTimeUtc());
}

QString rawValue(ArchivedItem::Kind kind)
{
    // Any kind other than folder is written as "deck", so a further kind needs its own branch here
    // and in the parser below.
    return kind == ArchivedItem::Kind::folder ? QStringLiteral("folder") : QStringLiteral("deck");
}

std::optional<ArchivedItem::Kind> archivedItemKindFromRawValue(QStringView text)
{
    if (text == u"folder")
        return ArchivedItem::Kind::folder;
    if (text == u"deck")
        return ArchivedItem::Kind::deck;
    return std::nullopt;
}

double DailyGoal::progress() const
{
    // A goal of zero or less has no meaningful ratio, and this also keeps the division from having
    // a zero divisor.
    if (target <= 0)
        return 0.0;
    // Converted before dividing, as integer division would turn 15 of 20 into 0 instead of 0.75.
    // Going past the goal, such as 25 of 20, is capped at 1.0.
    const double ratio = static_cast<double>(completed) / static_cast<double>(target);
    return ratio > 1.0 ? 1.0 : ratio;
}

// Takes the first character of up to the first two words: "ada king lee" gives "AK", and a name
// that is empty or only spaces gives an empty string.
QString UserProfile::initials() const
{
    // Only U+0020 splits words; tabs and line breaks stay inside a word.
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString result;
    for (qsizetype i = 0; i < words.size() && i < 2; ++i) {
        const QString &word = words.at(i);
        // Cuts at a grapheme boundary and not after one QChar, so a letter with combining marks or
        // an emoji made of several code units stays whole.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = finder.toNextBoundary();
        result += word.left(end < 0 ? word.size() : end);
    }
    // Upper-casing can lengthen the text, as "ß" becomes "SS", so callers should not count on two
    // characters at most.
    return result.toUpper();
}

QString rawValue(UserProfile::SyncStatus status)
{
    using S = UserProfile::SyncStatus;
    switch (status) {
    case S::localOnly: return QStringLiteral("localOnly");
    case S::synced: return QStringLiteral("synced");
    case S::syncing: return QStringLiteral("syncing");
    }
    return {};
}

std::optional<UserProfile::SyncStatus> syncStatusFromRawValue(QStringView text)
{
    using S = UserProfile::SyncStatus;
    // As with the activity kinds, a status has to be in this list to be read back.
    for (S status : {S::localOnly, S::synced, S::syncing}) {
        if (rawValue(status) == text)
            return status;
    }
    return std::nullopt;
}

std::size_t qHash(const ActivityEvent &event, std::size_t seed) noexcept
{
    // The date goes in as its instant, so equal times held in different time zones hash alike.
    // Hashing has_value() beside the value keeps an absent count apart from a count of 0.
    return qHashMulti(seed, event.id, static_cast<int>(event.kind), event.title, event.detail,
                      event.date.toMSecsSinceEpoch(), event.count.has_value(), event.count.value_or(0));
}

std::size_t qHash(const ArchivedItem &item, std::size_t seed) noexcept
{
    return qHashMulti(seed, item.id, static_cast<int>(item.kind), item.name, item.symbolName,
                      static_cast<int>(item.accent), item.archivedAt.toMSecsSinceEpoch(), item.deckCount,
                      item.cardCount);
}

std::size_t qHash(const PurgedContent &content, std::size_t seed) noexcept
{
    // The size goes in ahead of each list so that the border between them counts: folder A with
    // deck B would otherwise feed the same sequence as folders A and B with no deck.
    seed = qHashMulti(seed, content.folderIDs.size());
    seed = qHashRange(content.folderIDs.cbegin(), content.folderIDs.cend(), seed);
    seed = qHashMulti(seed, content.deckIDs.size());
    return qHashRange(content.deckIDs.cbegin(), content.deckIDs.cend(), seed);
}

std::size_t qHash(const DailyGoal &goal, std::size_t seed) noexcept
{
    return qHashMulti(seed, goal.target, goal.completed);
}

std::size_t qHash(const UserProfile &profile, std::size_t seed) noexcept
{
    return qHashMulti(seed, profile.id, profile.name, profile.handle, static_cast<int>(profile.syncStatus),
                      profile.dayStreak, profile.totalCardsStudied);
}

} // namespace tavrel
