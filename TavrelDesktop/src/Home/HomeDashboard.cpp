/*
 * Turns the snapshots of a home model and a progress model into the texts, numbers and rows of a
 * dashboard. Free functions work the values out of plain snapshot data, and the getters read the
 * current snapshot at the time of the call, with empty or zero values while a model is unset.
 * Either model's snapshotChanged goes out as figuresChanged. loadFiguresIfNeeded makes the first
 * read and reviewClosed reads again after a review.
 */
#include "Home/HomeDashboard.h"

#include "Foundation/SentenceText.h"
#include "Foundation/Uuid.h"
#include "Library/LibraryEntities.h"
#include "Progress/HomeSnapshot.h"
#include "Review/ReviewLaunch.h"
#include "Study/ResumableSession.h"
#include "ViewModels/Progress/HomeViewModel.h"
#include "ViewModels/Progress/ProgressViewModel.h"

#include <algorithm>
#include <cmath>

namespace tavrel {

// Rounds to the nearest whole percent, halves upwards: 0.125 gives 13. A negative share gives 0.
std::int64_t homeMasteredPercent(double share)
{
    // Also keeps a huge share away from the integer cast below, which could not hold it.
    if (share >= 1.0)
        return 100;
    return static_cast<std::int64_t>(std::round(std::max(share, 0.0) * 100.0));
}

QString homeDeckRowSummary(const Deck &deck, const QDateTime &now)
{
    const std::int64_t due = deck.dueCount(now);
    const QString duePhrase = countedNoun(due, QStringLiteral("card")) + QStringLiteral(" due");
    return QStringLiteral("Mastered %1% \u00B7 %2").arg(homeMasteredPercent(deck.progress())).arg(duePhrase);
}

double homeDailyGoalFraction(const DailyGoal &goal)
{
    // A target of 0 would divide by zero below.
    if (goal.target < 1)
        return 0.0;
    // Going past the goal stays at a full 1.0: 5 of 20 gives 0.25, 25 of 20 gives 1.0.
    return std::min(1.0, static_cast<double>(goal.completed) / static_cast<double>(goal.target));
}

QString homeDailyGoalTooltip(const DailyGoal &goal)
{
    if (goal.completed < goal.target)
        return countedNoun(std::max<std::int64_t>(0, goal.target - goal.completed), QStringLiteral("card"))
               + QObject::tr(" to go \u2014 change the daily target");
    return QObject::tr("Goal reached \u2014 change the daily target");
}

QString homeHeroSubtitle(const std::optional<ResumableSession> &pausedSession)
{
    if (!pausedSession)
        return QObject::tr("Keep building your knowledge, one card at a time.");
    const std::int64_t remaining = pausedSession->remainingCount();
    return QObject::tr("Your paused session still has %1 waiting.").arg(countedNoun(remaining, QStringLiteral("card")));
}

// The paused session's deck goes before the suggested one; empty when the snapshot has neither.
std::optional<Deck> homePrimaryDeck(const HomeSnapshot &snapshot)
{
    return snapshot.resumeDeck ? snapshot.resumeDeck : snapshot.continueDeck;
}

bool homeShowsStudyButton(const HomeSnapshot &snapshot)
{
    // New cards are not due, yet they are what a new library studies first.
    const bool hasDueReview = snapshot.totalDue + snapshot.totalNew >= 1 && snapshot.continueDeck.has_value();
    // A paused session needs no due cards, but there must still be a deck to open. Without a
    // session, 0 due and 5 new cards are enough once continueDeck is set.
    return homePrimaryDeck(snapshot).has_value() && (snapshot.resumableSession.has_value() || hasDueReview);
}

// True only when the session and resumeDeck both name this deck. If resumeDeck is empty,
// homePrimaryDeck falls back to continueDeck, and that launch does not resume even if the session
// has the same deck id.
bool homeLaunchResumes(const HomeSnapshot &snapshot, const QUuid &deckID)
{
    return snapshot.resumableSession && snapshot.resumableSession->deckId == deckID && snapshot.resumeDeck
           && snapshot.resumeDeck->id == deckID;
}

HomeDashboard::HomeDashboard(QObject *parent)
    : QObject(parent)
{
}

QObject *HomeDashboard::homeObject() const
{
    return m_home.data();
}

void HomeDashboard::setHomeObject(QObject *home)
{
    // An object of another type casts to null, so passing one clears the model just as null does.
    auto *model = qobject_cast<HomeViewModel *>(home);
    if (m_home == model)
        return;
    // Without this the replaced model would go on emitting figuresChanged here.
    if (m_home)
        disconnect(m_home, nullptr, this, nullptr);
    m_home = model;
    if (m_home)
        connect(m_home, &HomeViewModel::snapshotChanged, this, &HomeDashboard::figuresChanged);
    emit homeChanged();
    // The getters now read another snapshot, although no model has announced a change.
    emit figuresChanged();
}

QObject *HomeDashboard::progressObject() const
{
    return m_progress.data();
}

// Takes the same steps as setHomeObject. Both models feed one figuresChanged, so a receiver cannot
// tell from it which of them changed.
void HomeDashboard::setProgressObject(QObject *progress)
{
    auto *model = qobject_cast<ProgressViewModel *>(progress);
    if (m_progress == model)
        return;
    if (m_progress)
        disconnect(m_progress, nullptr, this, nullptr);
    m_progress = model;
    if (m_progress)
        connect(m_progress, &ProgressViewModel::snapshotChanged, this, &HomeDashboard::figuresChanged);
    emit progressChanged();
    emit figuresChanged();
}

QString HomeDashboard::greeting() const
{
    return m_home ? m_home->snapshot().greeting : QString();
}

QString HomeDashboard::subtitle() const
{
    // No home model reads the same as no paused session.
    return homeHeroSubtitle(m_home ? m_home->snapshot().resumableSession : std::nullopt);
}

bool HomeDashboard::showsStudyButton() const
{
    return m_home && homeShowsStudyButton(m_home->snapshot());
}

bool HomeDashboard::hasPausedSession() const
{
    return m_home && m_home->snapshot().resumableSession.has_value();
}

QString HomeDashboard::studyButtonTitle() const
{
    return hasPausedSession() ? tr("Continue studying") : tr("Start studying");
}

QString HomeDashboard::studyButtonTooltip() const
{
    return hasPausedSession() ? tr("Pick up the paused session") : tr("Review the deck with the most cards due");
}

QString HomeDashboard::streakText() const
{
    return tr("%1-day streak").arg(m_progress ? m_progress->snapshot().stats.dayStreak : 0);
}

DailyGoal HomeDashboard::dailyGoal() const
{
    return m_home ? m_home->snapshot().dailyGoal : DailyGoal{};
}

QString HomeDashboard::goalCaption() const
{
    // The count is not capped as homeDailyGoalFraction is: 25 done of 20 shows 25 here beside a
    // full fraction.
    const DailyGoal goal = dailyGoal();
    return tr("%1 / %2").arg(goal.completed).arg(countedNoun(goal.target, QStringLiteral("card")));
}

qint64 HomeDashboard::masteredCount() const
{
    return m_progress ? m_progress->snapshot().stats.mastered : 0;
}

QVariantList HomeDashboard::recentDecks() const
{
    if (!m_home)
        return {};
    const QList<Deck> &decks = m_home->snapshot().recentDecks;
    // The library's clock, as the snapshot was read with: the rows agree with the hero's due cards.
    const QDateTime now = m_home->now();
    QVariantList rows;
    // QList::first needs a count no larger than the list, hence the smaller of the two.
    for (const Deck &deck : decks.first(std::min(decks.size(), homeRecentDeckLimit)))
        rows.append(QVariantMap{{QStringLiteral("id"), uuidLowerText(deck.id)},
                                {QStringLiteral("title"), deck.title},
                                {QStringLiteral("symbolName"), deck.symbolName},
                                {QStringLiteral("accent"), rawValue(deck.accent)},
                                {QStringLiteral("summary"), homeDeckRowSummary(deck, now)},
                                {QStringLiteral("help"), tr("Open %1").arg(isolatedUserText(deck.title))}});
    return rows;
}

// Gives an invalid QVariant when there is no home model or no deck to study, so callers must check
// for it. The deck comes from homePrimaryDeck and homeLaunchResumes decides whether its session is
// picked up.
QVariant HomeDashboard::makeReviewLaunch() const
{
    if (!m_home)
        return {};
    const std::optional<Deck> deck = homePrimaryDeck(m_home->snapshot());
    if (!deck)
        return {};
    return QVariant::fromValue(ReviewLaunch::forHome(deck->id, homeLaunchResumes(m_home->snapshot(), deck->id)));
}

void HomeDashboard::loadFiguresIfNeeded()
{
    // Every read snapshot has a greeting: an empty one was never read.
    if (m_home && m_home->snapshot().greeting.isEmpty())
        m_home->reload();
    // Checked apart from the home model, so one call may reload either, both or neither.
    if (m_progress && !m_progress->hasLoadedProgress())
        m_progress->reload();
}

// Reloads without the checks of loadFiguresIfNeeded, which would skip figures that were read
// before the review.
void HomeDashboard::reviewClosed()
{
    if (m_home)
        m_home->reload();
    if (m_progress)
        m_progress->reload();
}

qint64 HomeDashboard::clampedGoalTarget(qint64 target) const
{
    return DailyGoalTargetLimits::clamped(target);
}

} // namespace tavrel
