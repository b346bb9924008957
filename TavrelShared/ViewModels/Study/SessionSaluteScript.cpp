/*
 * Expands a seed into a list of firework shells and derives burst times, total length and drawing
 * data from that list. make() takes its numbers from a single SaluteRandom, whose state moves on
 * with each draw, so adding, removing or reordering a draw changes the values that follow it. The
 * other methods only read the shells and compute their results afresh on each call.
 */
#include "ViewModels/Study/SessionSaluteScript.h"

#include <QVariantMap>

#include <algorithm>
#include <numbers>

namespace tavrel {

namespace {

// SplitMix64 with its own arithmetic for every draw, so a seed gives the same script with any
// standard library (the library's distributions are not specified bit for bit).
class SaluteRandom {
public:
    explicit SaluteRandom(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        // The state steps by an odd constant and wraps at 64 bits, so it passes through every
        // value before repeating. Stepping before mixing means a zero seed needs no special case.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high).
    double between(double low, double high)
    {
        // The top 53 bits fit a double exactly, so the unit value runs from 0 to just under 1.
        const double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;
        return low + (high - low) * unit;
    }
    // Uniform in [low, high], both small.
    int integerBetween(int low, int high)
    {
        // For 5 to 7 the span is 3, so a draw of 10 leaves remainder 1 and gives 6. The high bound
        // must not be below the low one, or the span is no longer a valid divisor.
        return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
    }

private:
    std::uint64_t m_state;
};

// Enough shells to fill the few seconds before the summary settles, few enough to stay light.
constexpr int saluteMinimumShells = 5;
constexpr int saluteMaximumShells = 7;
constexpr int saluteMinimumSparks = 18;
constexpr int saluteMaximumSparks = 28;
// Palettes have a handful of spark colours; the drawing layer wraps larger indices.
constexpr int saluteTintCount = 6;

} // namespace

SessionSaluteScript SessionSaluteScript::make(std::uint64_t seed)
{
    SaluteRandom random(seed);
    SessionSaluteScript script;
    const int shellCount = random.integerBetween(saluteMinimumShells, saluteMaximumShells);
    double launchAt = 0.0;
    for (int index = 0; index < shellCount; ++index) {
        Shell shell;
        shell.launchAt = launchAt;
        // Bursts stay in the upper part of the area and away from its sides. The drift's y is
        // positive, so a fading burst sinks.
        shell.centre = QPointF(random.between(0.15, 0.85), random.between(0.12, 0.45));
        shell.drift = QPointF(random.between(-0.03, 0.03), random.between(0.02, 0.06));
        shell.tintIndex = random.integerBetween(0, saluteTintCount - 1);
        shell.fadeSeconds = random.between(1.0, 1.4);
        const int sparkCount = random.integerBetween(saluteMinimumSparks, saluteMaximumSparks);
        // Sparks share the circle evenly: 20 sparks stand 18 degrees apart. The offset turns the
        // whole ring by less than one step, and the jitter moves each spark by at most 3.6
        // degrees, so neighbours keep at least 10.8 degrees between them.
        const double step = 2.0 * std::numbers::pi / sparkCount;
        const double offset = random.between(0.0, step);
        shell.sparks.reserve(sparkCount);
        for (int spark = 0; spark < sparkCount; ++spark) {
            const double jitter = random.between(-0.2, 0.2) * step;
            shell.sparks.push_back({offset + spark * step + jitter, random.between(0.12, 0.22)});
        }
        script.shells.push_back(std::move(shell));
        launchAt += random.between(0.12, 0.32);
    }
    return script;
}

std::vector<double> SessionSaluteScript::burstTimes() const
{
    std::vector<double> times;
    times.reserve(shells.size());
    for (const Shell &shell : shells)
        times.push_back(shell.burstAt());
    // Shells from make() are already in launch order, but the list is public and may be filled in
    // another order.
    std::sort(times.begin(), times.end());
    return times;
}

double SessionSaluteScript::duration() const
{
    // The last shell launched need not end last: launches at 0 and 0.12 with fades of 1.4 and 1.0
    // end at 1.82 and 1.54.
    double latest = 0.0;
    for (const Shell &shell : shells)
        latest = std::max(latest, shell.endsAt());
    return latest;
}

QVariantList SessionSaluteScript::shellValues() const
{
    QVariantList values;
    for (const Shell &shell : shells) {
        QVariantList sparks;
        for (const Spark &spark : shell.sparks)
            sparks.push_back(QVariantMap{{QStringLiteral("angle"), spark.angle},
                                         {QStringLiteral("distance"), spark.distance}});
        values.push_back(QVariantMap{
            {QStringLiteral("launchAt"), shell.launchAt},
            {QStringLiteral("burstAt"), shell.burstAt()},
            {QStringLiteral("endsAt"), shell.endsAt()},
            {QStringLiteral("x"), shell.centre.x()},
            {QStringLiteral("y"), shell.centre.y()},
            {QStringLiteral("driftX"), shell.drift.x()},
            {QStringLiteral("driftY"), shell.drift.y()},
            {QStringLiteral("tintIndex"), shell.tintIndex},
            {QStringLiteral("sparks"), sparks},
        });
    }
    return values;
}

} // namespace tavrel
