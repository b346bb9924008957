#pragma once

// Exact tallies of the review summaries that progress analytics read, kept by triggers on the review
// summary table (itself kept by triggers on the review-event records), so that every insert, change and
// delete of a record, whoever makes it, moves them in the same transaction. A progress read then asks a
// few grouped rows instead of every summary. Only summaries that read back whole count: id and unit of
// 16 bytes, a rating, the introduction flag, and no session or a canonical, non-nil session text.
//
// - Introductions: per scope and unit, the instant of the unit's first introducing review.
// - Retention: per scope and quarter hour (by occurredAt), the reviews that did not introduce their unit
//   and how many of them were not rated "again". A window whose edge falls inside a quarter hour reads
//   that quarter hour's summaries themselves, so the edges stay exact to the microsecond.
// - Pauses: per scope and length in whole milliseconds (1 ... 120,000), how many times one session's
//   review followed the session's previous one (by instant, then record) after that long. A session is
//   its identifier, whatever the case of its text.
// A count that falls to zero keeps its row; readers skip such rows.
//
// Made and filled from the summaries when new, like every derived table; they come after the summary
// table in the declarations, so a rebuilt summary table is read only once it is filled.

#include "ObjectStore/DerivedTables.h"

#include <cstdint>

namespace tavrel::persistence {

namespace ReviewIntroductionTable {
inline constexpr const char *name = "_tavrel_derived_reviewIntroductions";
}
namespace ReviewRetentionTable {
inline constexpr const char *name = "_tavrel_derived_reviewRetention";
// The width of one bucket, in microseconds as occurredAt is stored.
inline constexpr std::int64_t bucketMicroseconds = 15LL * 60 * 1'000'000;
} // namespace ReviewRetentionTable
namespace ReviewPauseTable {
inline constexpr const char *name = "_tavrel_derived_reviewPauses";
inline constexpr std::int64_t longestPauseMs = 120'000;
} // namespace ReviewPauseTable

[[nodiscard]] store::DerivedTableDeclaration reviewIntroductionTable();
[[nodiscard]] store::DerivedTableDeclaration reviewRetentionTable();
[[nodiscard]] store::DerivedTableDeclaration reviewPauseTable();

// The condition a summary row (alias, NEW or OLD) meets when it reads back whole, as SQL.
[[nodiscard]] std::string readableReviewSummary(const std::string &row);

} // namespace tavrel::persistence
