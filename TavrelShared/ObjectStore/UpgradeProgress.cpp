/*
 * Turns the upgrade's current step, the share of it done and the store's row counts into one
 * fraction, kept under a mutex so that a polling thread gets a consistent copy. The row counts set
 * the weights; until they arrive the fraction stays negative, though steps can already begin.
 * beginUpgradeStep checks for a stop request before it records the step.
 */
#include "ObjectStore/UpgradeProgress.h"

#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/SqliteProcess.h"

#include <sqlite3.h>

#include <algorithm>

namespace tavrel::store {

UpgradeProgress::UpgradeProgress(std::function<void(Step)> stepBegun) : m_stepBegun(std::move(stepBegun)) {}

std::array<double, UpgradeProgress::stepCount> UpgradeProgress::stepWeights(std::int64_t cards, std::int64_t reviews)
{
    // Shares of the time measured on upgrades of libraries with ten review events a card, where the
    // review history drives every step but the count; the constant terms keep every step visible on a
    // library with hardly any rows.
    const double rows = double(std::max<std::int64_t>(cards, 0)) + double(std::max<std::int64_t>(reviews, 0));
    // The order must match Step, whose values index this array. For 100 cards and 900 reviews the
    // weights are 1, 30, 105, 625, 105 and 145, 1011 in all, so passing gets about 0.62 of the
    // whole.
    std::array<double, stepCount> weights = {
        1.0,               // counting
        5 + 0.025 * rows,  // copying
        5 + 0.10 * rows,   // migrating
        5 + 0.62 * rows,   // passing
        5 + 0.10 * rows,   // deriving
        5 + 0.14 * rows,   // finishing
    };
    double total = 0;
    for (const double w : weights)
        total += w;
    for (double &w : weights)
        w /= total;
    return weights;
}

void UpgradeProgress::setRowCounts(std::int64_t cards, std::int64_t reviews)
{
    const std::scoped_lock hold(m_lock);
    m_snapshot.cards = cards;
    m_snapshot.reviews = reviews;
    m_weights = stepWeights(cards, reviews);
    // Needs the new m_weights, so it comes after them; set without std::max, unlike the later
    // updates.
    m_snapshot.fraction = fractionLocked();
}

void UpgradeProgress::begin(Step step)
{
    {
        const std::scoped_lock hold(m_lock);
        m_snapshot.step = step;
        m_withinStep = 0;
        if (m_snapshot.cards >= 0)
            m_snapshot.fraction = std::max(m_snapshot.fraction, fractionLocked());
    }
    // Called with the lock released, so the callback can call snapshot() without deadlocking.
    if (m_stepBegun)
        m_stepBegun(step);
}

void UpgradeProgress::advanceWithinStep(double share)
{
    const std::scoped_lock hold(m_lock);
    // The share reached so far is the lower bound: 0.4 reported after 0.6 leaves 0.6.
    m_withinStep = std::clamp(share, m_withinStep, 1.0);
    if (m_snapshot.cards >= 0)
        m_snapshot.fraction = std::max(m_snapshot.fraction, fractionLocked());
}

UpgradeProgress::Snapshot UpgradeProgress::snapshot() const
{
    const std::scoped_lock hold(m_lock);
    return m_snapshot;
}

// The caller must hold m_lock. Adds the weights of the finished steps to the done part of the
// current one: with 1000 rows and passing half done, (1 + 30 + 105 + 312.5) / 1011, about 0.44.
double UpgradeProgress::fractionLocked() const
{
    const int current = int(m_snapshot.step);
    double done = 0;
    for (int i = 0; i < current; ++i)
        done += m_weights[std::size_t(i)];
    done += m_weights[std::size_t(current)] * m_withinStep;
    return std::clamp(done, 0.0, 1.0);
}

void beginUpgradeStep(UpgradeProgress &progress, UpgradeProgress::Step step)
{
    if (progress.stopRequested())
        throw ObjectStoreError(ObjectStoreError::Code::migrationFailed, QStringLiteral("The upgrade was stopped."));
    progress.begin(step);
}

std::int64_t estimateStoreRows(const QString &path, const QString &table)
{
    prepareSqliteProcess();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toStdString().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still hand back a connection, which has to be closed; closing null
        // does nothing.
        sqlite3_close(db);
        throw ObjectStoreError(ObjectStoreError::Code::openFailed, path, rc);
    }
    std::int64_t rows = 0;
    sqlite3_stmt *statement = nullptr;
    // On an empty table max(rowid) is NULL, which coalesce turns into 0; rows numbered 1, 2 and 9
    // give 9.
    const std::string sql = "SELECT coalesce(max(rowid), 0) FROM \"" + table.toStdString() + "\"";
    // A table the store's version does not have yet counts none.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        rows = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

QString upgradeStepTitle(UpgradeProgress::Step step)
{
    switch (step) {
    case UpgradeProgress::Step::counting: return QStringLiteral("Looking over your library");
    case UpgradeProgress::Step::copying: return QStringLiteral("Making a working copy of your library");
    case UpgradeProgress::Step::migrating: return QStringLiteral("Bringing your cards and reviews up to date");
    case UpgradeProgress::Step::passing: return QStringLiteral("Sorting your decks and review history");
    case UpgradeProgress::Step::deriving: return QStringLiteral("Working out your study figures");
    case UpgradeProgress::Step::finishing: return QStringLiteral("Putting the upgraded library in place");
    }
    return {};
}

} // namespace tavrel::store
