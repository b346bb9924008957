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

    // The counts of a package about to be imported from `format`, and what this import brings and
    // leaves behind; never a line about exporting.
    [[nodiscard]] InterchangeCapabilityReport importReport(const InterchangePackage &package,
                                                           InterchangeFormat format) const;
    // The same for figures counted apart (deck, card, asset and kind counts; warnings none): a
    // package read a batch of cards at a time counts each card with countCard.
    [[nodiscard]] InterchangeCapabilityReport importReport(InterchangeCapabilityReport counts,
                                                           InterchangeFormat format) const;
    // Adds one card to the report's card, kind, formula and image counts.
    static void countCard(const InterchangeCard &card, InterchangeCapabilityReport &report);

    // Inline and block formulas and images of a document side, lists to any depth; code, dividers and
    // unsupported blocks count nothing.
    [[nodiscard]] static MediaCounts documentMediaCounts(const CardSideDocument &side);

private:
    // The figures alone, without warnings.
    [[nodiscard]] static InterchangeCapabilityReport counted(const InterchangePackage &package, InterchangeFormat format);
};

} // namespace tavrel
