#pragma once

// What an HTTP answer of the sync service means before its body is read: the status table every
// sync request passes and the Retry-After rule (a successful answer is read by SyncAnswerDecoding). Pure functions:
// the HTTP client hands in the status, the header and the body, and the clock's reading.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <optional>

namespace tavrel {

// The instant a "Retry-After" value names, read against `now`: the value trimmed of blanks and line
// breaks, then a C-locale number of seconds that is zero or more (now plus that many), else an HTTP
// date such as "Wed, 21 Oct 2015 07:28:00 GMT". None for no header, an empty value, a negative
// number, a word, and a number that is not finite or would name an instant past the representable
// range (never an overflowed date).
[[nodiscard]] std::optional<QDateTime> retryAfterInstant(const std::optional<QByteArray> &value,
                                                         const QDateTime &now);

// The response check. Returns for a status of 200 to 299. Otherwise throws:
// - 429: SyncError::rateLimited with retryAfterInstant(retryAfter, now); the body is not read;
// - 401: AuthError::unauthorized (the authenticated client refreshes and retries once);
// - 410 whose error body's code is exactly "sync_feed_rewound": SyncError::feedRewound with the
//   "restoreEpoch" of its "error" object, 0 when that is missing;
// - every other status: SyncError::server with the status and the error body's code.
// The error body is {"error": {"code", "restoreEpoch"}, "code"}, every member optional; its code is
// the "error" object's, else the top-level one. A body that is no JSON, has a member of the wrong type
// or an "error" that is not an object counts as no error body (no code).
void checkSyncResponse(int status, const std::optional<QByteArray> &retryAfter, QByteArrayView body,
                       const QDateTime &now);

} // namespace tavrel
