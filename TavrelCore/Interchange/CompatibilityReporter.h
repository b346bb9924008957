#pragma once

// Counts a package for one target format and says, as warnings, what that format cannot carry.
// Reads the package only; cannot fail; callable from any thread.

#include "Interchange/InterchangeRecords.h"

#include <cstdint>

namespace tavrel {

struct CardSideDocument;

class CompatibilityReporter {
public:
    struct MediaCounts {
        std::int64_t formulas = 0;
        std::int64_t images = 0;
        friend bool operator==(const MediaCounts &, const MediaCounts &) = default;
    };

    // The counts, then `warnings` followed by the format's own lines, each at most once.
    [[nodiscard]] InterchangeCapabilityReport report(const InterchangePackage &package, InterchangeFormat format,
                                                     const QList<InterchangeWarning> &warnings) const;

    // Inline and block formulas and images of a document side, lists to any depth; code, dividers and
    // unsupported blocks count nothing.
    [[nodiscard]] static MediaCounts documentMediaCounts(const CardSideDocument &side);
};

} // namespace tavrel
