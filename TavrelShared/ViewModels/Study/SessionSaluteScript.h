#pragma once

// The fireworks of a finished session, drawn from a 64-bit seed: the same seed always gives the same
// shells, so a celebration can be replayed and tested. Positions are fractions of the area drawn in
// (0 left/top, 1 right/bottom); times are seconds after the salute starts.

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QVariantList>

#include <cstdint>
#include <vector>

namespace tavrel {

struct SessionSaluteScript {
    Q_GADGET
    Q_PROPERTY(double duration READ duration)
    Q_PROPERTY(QVariantList shellValues READ shellValues)

public:
    // A shell rises for this long after its launch before it bursts.
    static constexpr double riseSeconds = 0.42;

    struct Spark {
        double angle = 0.0;    // radians, 0 pointing right
        double distance = 0.0; // fraction of the area's shorter side travelled by the end of the fade

        friend bool operator==(const Spark &, const Spark &) = default;
    };

    struct Shell {
        double launchAt = 0.0;
        QPointF centre; // where it bursts
        QPointF drift;  // how far the whole burst moves while it fades
        int tintIndex = 0; // an index into the palette's spark colours, taken modulo their count
        double fadeSeconds = 1.0; // from the burst until the last spark is gone
        std::vector<Spark> sparks;

        [[nodiscard]] double burstAt() const { return launchAt + riseSeconds; }
        [[nodiscard]] double endsAt() const { return burstAt() + fadeSeconds; }

        friend bool operator==(const Shell &, const Shell &) = default;
    };

    std::vector<Shell> shells;

    [[nodiscard]] static SessionSaluteScript make(std::uint64_t seed);

    // Every shell's burst, ascending.
    [[nodiscard]] std::vector<double> burstTimes() const;
    // The latest end of any shell; 0 without shells.
    [[nodiscard]] double duration() const;

    // The shells as maps for the drawing layer: launchAt, burstAt, endsAt, x, y, driftX, driftY,
    // tintIndex and sparks (a list of {angle, distance}).
    [[nodiscard]] QVariantList shellValues() const;

    friend bool operator==(const SessionSaluteScript &, const SessionSaluteScript &) = default;
};

} // namespace tavrel

Q_DECLARE_METATYPE(tavrel::SessionSaluteScript)
