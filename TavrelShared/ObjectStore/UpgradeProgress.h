#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tavrel::store {

// How far the upgrade of a store has come: written by the thread that upgrades, read by any other
// (the start-up screen polls it). The upgrade goes through a fixed run of steps; once the found
// store's rows are counted, each step's share of the whole follows from them, so the fraction
// moves as the work does rather than by steps of equal size.
class UpgradeProgress {
public:
    enum class Step {
        counting,  // the rows of the found store are counted
        copying,   // the store is copied beside itself
        migrating, // the copy's tables are brought to the current layout
        passing,   // its library and review history are repaired, placed in their scope and staged
        deriving,  // the tables derived from the cards and reviews are filled
        finishing, // what was written beside the copy is copied in, and the copy takes the store's place
    };
    static constexpr int stepCount = 6;

    struct Snapshot {
        Step step = Step::counting;
        // The whole upgrade's share done, 0 to 1; negative until the rows are counted.
        double fraction = -1;
        // About how many of each the found store holds (estimateStoreRows); -1 until counted.
        std::int64_t cards = -1;
        std::int64_t reviews = -1;
    };

    // `stepBegun` hears of every step as it begins, on the upgrading thread (tests stop the
    // process there; nothing else).
    explicit UpgradeProgress(std::function<void(Step)> stepBegun = {});

    // The found store's rows: from now on the fraction is known.
    void setRowCounts(std::int64_t cards, std::int64_t reviews);
    void begin(Step step);
    // The share of the current step done, 0 to 1; never moves the fraction back.
    void advanceWithinStep(double share);
    [[nodiscard]] Snapshot snapshot() const;

    // Asks the upgrade to stop at its next step; it then fails and leaves the store as it was.
    void requestStop() { m_stopRequested.store(true); }
    [[nodiscard]] bool stopRequested() const { return m_stopRequested.load(); }

    // Each step's weight in the whole at these row counts (they add up to 1).
    [[nodiscard]] static std::array<double, stepCount> stepWeights(std::int64_t cards, std::int64_t reviews);

private:
    [[nodiscard]] double fractionLocked() const;

    std::function<void(Step)> m_stepBegun;
    mutable std::mutex m_lock;
    Snapshot m_snapshot;
    double m_withinStep = 0;
    std::array<double, stepCount> m_weights{};
    std::atomic<bool> m_stopRequested{false};
};

// Begins the step, unless a stop was asked for: then throws ObjectStoreError(migrationFailed), which
// the upgrade meets as any failure, leaving the store as it was.
void beginUpgradeStep(UpgradeProgress &progress, UpgradeProgress::Step step);

// About how many rows one table of a store file holds, read without changing it: its highest row
// number, which a few page reads find where a count would read the whole table (a review history of
// a million rows takes seconds); rows deleted below it count too. 0 for a table the file does not
// have. Throws ObjectStoreError(openFailed) for a file that cannot be read.
[[nodiscard]] std::int64_t estimateStoreRows(const QString &path, const QString &table);

// What the start-up screen says of a step: one sentence a learner understands.
[[nodiscard]] QString upgradeStepTitle(UpgradeProgress::Step step);

} // namespace tavrel::store
