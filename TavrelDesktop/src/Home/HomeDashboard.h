#pragma once

// What the home dashboard shows, derived from the home and progress view models' published
// snapshots each time either changes: the hero's subtitle and primary action, the three highlight
// cards, the recent deck rows and the review launch of the study button. Holds no figures of its own.

#include "Library/LibraryRecords.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrel {

class HomeViewModel;
class ProgressViewModel;
struct Deck;
struct HomeSnapshot;
struct ResumableSession;

inline constexpr qsizetype homeRecentDeckLimit = 5;

// A mastery share as a whole percentage: 100 from 1 up, negatives as 0, halves away from zero.
[[nodiscard]] std::int64_t homeMasteredPercent(double share);
// "Mastered 38% · 1 card due" for the deck at `now`.
[[nodiscard]] QString homeDeckRowSummary(const Deck &deck, const QDateTime &now);
// c ÷ t capped at 1; 0 for a target below 1.
[[nodiscard]] double homeDailyGoalFraction(const DailyGoal &goal);
// "<r> cards to go — change the daily target" while short of the target, else "Goal reached — ...".
[[nodiscard]] QString homeDailyGoalTooltip(const DailyGoal &goal);
[[nodiscard]] QString homeHeroSubtitle(const std::optional<ResumableSession> &pausedSession);
// The deck the study button starts: the paused session's deck, else the one with the most due cards.
[[nodiscard]] std::optional<Deck> homePrimaryDeck(const HomeSnapshot &snapshot);
// Whether the study button shows (else the caught-up label): a primary deck with a paused session or
// with cards due.
[[nodiscard]] bool homeShowsStudyButton(const HomeSnapshot &snapshot);
// Whether starting the deck continues the paused session: it is the paused session's deck.
[[nodiscard]] bool homeLaunchResumes(const HomeSnapshot &snapshot, const QUuid &deckID);

class HomeDashboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *home READ homeObject WRITE setHomeObject NOTIFY homeChanged)
    Q_PROPERTY(QObject *progress READ progressObject WRITE setProgressObject NOTIFY progressChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY figuresChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY figuresChanged)
    Q_PROPERTY(bool showsStudyButton READ showsStudyButton NOTIFY figuresChanged)
    Q_PROPERTY(QString studyButtonTitle READ studyButtonTitle NOTIFY figuresChanged)
    Q_PROPERTY(QString studyButtonTooltip READ studyButtonTooltip NOTIFY figuresChanged)
    Q_PROPERTY(QString streakText READ streakText NOTIFY figuresChanged)
    Q_PROPERTY(qint64 goalTarget READ goalTarget NOTIFY figuresChanged)
    Q_PROPERTY(qint64 goalCompleted READ goalCompleted NOTIFY figuresChanged)
    Q_PROPERTY(QString goalCaption READ goalCaption NOTIFY figuresChanged)
    Q_PROPERTY(double goalFraction READ goalFraction NOTIFY figuresChanged)
    Q_PROPERTY(QString goalTooltip READ goalTooltip NOTIFY figuresChanged)
    Q_PROPERTY(qint64 masteredCount READ masteredCount NOTIFY figuresChanged)
    Q_PROPERTY(qint64 goalTargetMinimum READ goalTargetMinimum CONSTANT)
    Q_PROPERTY(qint64 goalTargetMaximum READ goalTargetMaximum CONSTANT)
    // The first five recent decks: [{id, title, symbolName, accent, summary, help}].
    Q_PROPERTY(QVariantList recentDecks READ recentDecks NOTIFY figuresChanged)

public:
    explicit HomeDashboard(QObject *parent = nullptr);

    [[nodiscard]] QObject *homeObject() const;
    void setHomeObject(QObject *home);
    [[nodiscard]] QObject *progressObject() const;
    void setProgressObject(QObject *progress);

    [[nodiscard]] QString greeting() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] bool showsStudyButton() const;
    [[nodiscard]] QString studyButtonTitle() const;
    [[nodiscard]] QString studyButtonTooltip() const;
    [[nodiscard]] QString streakText() const;
    [[nodiscard]] qint64 goalTarget() const { return dailyGoal().target; }
    [[nodiscard]] qint64 goalCompleted() const { return dailyGoal().completed; }
    [[nodiscard]] QString goalCaption() const;
    [[nodiscard]] static qint64 goalTargetMinimum() { return DailyGoalTargetLimits::minimum; }
    [[nodiscard]] static qint64 goalTargetMaximum() { return DailyGoalTargetLimits::maximum; }
    [[nodiscard]] double goalFraction() const { return homeDailyGoalFraction(dailyGoal()); }
    [[nodiscard]] QString goalTooltip() const { return homeDailyGoalTooltip(dailyGoal()); }
    [[nodiscard]] qint64 masteredCount() const;
    [[nodiscard]] QVariantList recentDecks() const;

    // The request the study button sends for the primary deck: a fresh id, no filters and no card
    // list, resuming exactly when the deck is the paused session's (a ReviewLaunch). Invalid without a
    // primary deck.
    Q_INVOKABLE QVariant makeReviewLaunch() const;
    // When the dashboard is built: reads the figures that were never read (the shell's first report that
    // Home is on screen reads nothing), so the first Home of a run shows the library's figures.
    Q_INVOKABLE void loadFiguresIfNeeded();
    // However the review closed: the home and progress figures are read again.
    Q_INVOKABLE void reviewClosed();
    // The daily goal's target within 1...500 ("Allowed range").
    Q_INVOKABLE qint64 clampedGoalTarget(qint64 target) const;

signals:
    void homeChanged();
    void progressChanged();
    void figuresChanged();

private:
    [[nodiscard]] DailyGoal dailyGoal() const;
    [[nodiscard]] bool hasPausedSession() const;

    QPointer<HomeViewModel> m_home;
    QPointer<ProgressViewModel> m_progress;
};

} // namespace tavrel
