#pragma once

// How many review-event records each scope holds per quarter hour of UTC, kept by triggers on the
// review-event table in the same transaction as every insert, delete and re-dating or scope move of a
// record, whoever writes it; filled from the records when the table is new (after a migration too).
// Every local day of every time zone in use today begins on a quarter hour of UTC, so a reader cuts
// local days from these rows in any zone and across any change of offset, counting only a quarter hour
// that a day boundary splits (an old local-mean-time offset) from the records themselves.
//
// Per row: scopeId, quarterHour (the record's occurredAt in whole quarter hours since the epoch, floored)
// and reviewCount (at least 1: a quarter hour whose last record goes loses its row). Records without a
// scope or with an occurredAt that is not an integer are not counted.

#include "ObjectStore/DerivedTables.h"

#include <cstdint>

namespace tavrel::persistence {

namespace ReviewQuarterHourTable {
inline constexpr const char *name = "_tavrel_derived_reviewQuarterHours";
// The length of one row's span in the store's instant unit (microseconds).
inline constexpr std::int64_t quarterHourMicroseconds = 900'000'000;
} // namespace ReviewQuarterHourTable

[[nodiscard]] store::DerivedTableDeclaration reviewQuarterHourTable();

} // namespace tavrel::persistence
