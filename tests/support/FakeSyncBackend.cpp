/*
 * Answers sync and media requests from in-memory state, so a client can push, pull, bootstrap and
 * transfer files without a server. The constructor hooks serve into the shared FakeBackend, which
 * also supplies the clock and judges access tokens. Entity changes pass through record, which
 * raises the revision, takes the next sequence number and appends an envelope to the feed;
 * learning events join that same feed from their own route. Pull reads the feed by cursor, while a
 * bootstrap copies the current state and hands out the cursor from which pulling resumes. Uploads
 * begin with a session and become downloadable assets once their bytes match it.
 */
#include "FakeSyncBackend.h"

#include "Foundation/Rfc3339.h"
#include "Foundation/Sha256Hex.h"
#include "Foundation/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace tavrel::testing {

namespace {

QByteArray compactJSON(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Builds the error shape shared by the refusals here: the code sits in a nested object, as in
// {"error":{"code":"invalid_token"}}.
FakeReply syncRefusal(int status, const QString &code)
{
    return FakeReply::json(status, compactJSON(QJsonObject{{"error", QJsonObject{{"code", code}}}}));
}

FakeSyncEntity blankFakeSyncEntity(const QString &kind, const QUuid &id)
{
    FakeSyncEntity entity;
    entity.kind = kind;
    entity.id = id;
    return entity;
}

// The cast picks the qint64 constructor of QJsonValue. Where std::int64_t is long rather than long
// long, passing it directly would be ambiguous between the integer, double and bool overloads.
QJsonValue fakeSyncNumber(std::int64_t value)
{
    return QJsonValue(static_cast<qint64>(value));
}

// Gives nullopt for a missing or non-string value as well as for text that parseUuidText refuses,
// so callers need one check for both.
std::optional<QUuid> syncUuid(const QJsonValue &value)
{
    return value.isString() ? parseUuidText(value.toString()) : std::nullopt;
}

// Reads a cursor of the form "c" plus a sequence number; "c0" stands before the first change.
// Printing the number back and comparing it rejects other spellings of the same value: "c007"
// parses to 7, but "7" differs from "007", so the result is nullopt.
std::optional<std::int64_t> parseCursor(const QString &cursor)
{
    if (!cursor.startsWith(QLatin1Char('c')))
        return std::nullopt;
    bool ok = false;
    const qlonglong seq = cursor.mid(1).toLongLong(&ok);
    if (!ok || seq < 0 || cursor.mid(1) != QString::number(seq))
        return std::nullopt;
    return seq;
}

// Learning events carry the second schema of their payload; every other kind the first.
const QStringList learningKinds{"reviewEvent", "practiceAttempt"};

// Sent as coveredKinds with each snapshot page. The learning kinds are absent from this list
// although their history is part of the snapshot's changes.
const QStringList fakeSyncKinds{"folder",        "deck",          "note",         "card",          "calendarEvent",
                                "classSchedule", "classException", "studyNote",   "studyNoteBlock", "studyNoteCardOrigin",
                                "activityEntry", "deckInstallation", "settings"};

} // namespace

// The lambda keeps a raw this, so this object must outlive any request the backend still routes to
// it.
FakeSyncBackend::FakeSyncBackend(FakeBackend &backend) : m_backend(backend)
{
    m_backend.addEndpoints([this](const FakeRequest &request) { return serve(request); });
}

QString FakeSyncBackend::instantText(const QDateTime &instant) const
{
    return formatRfc3339(instant);
}

// --- State -----------------------------------------------------------------------------------------

const FakeSyncEntity &FakeSyncBackend::record(FakeSyncEntity entity)
{
    // Copied out before the entity is moved into the map, because the key is needed again for the
    // store and the returned reference.
    const std::pair<QString, QUuid> key{entity.kind, entity.id};
    if (const auto existing = m_entities.find(key); existing != m_entities.end())
        entity.revision = existing->second.revision + 1;
    else
        entity.revision = 1;
    // The revision, timestamp and sequence number must be settled before the envelope is built, as
    // the feed keeps a finished JSON copy. Later edits of the entity therefore leave older feed
    // entries as they were, and m_seq still holds this change's number when push reports it.
    entity.updatedAt = m_backend.now();
    ++m_seq;
    m_feed.emplace_back(m_seq, envelope(entity, m_seq));
    m_entities[key] = std::move(entity);
    return m_entities[key];
}

// Starts from a fresh entity instead of the stored one: a parent or position that isn't passed is
// dropped, and an earlier deletion is undone. The revision still continues from the stored entity,
// since record looks it up by kind and id.
const FakeSyncEntity &FakeSyncBackend::putEntity(const QString &kind, const QUuid &id, QJsonValue payload,
                                                 std::optional<QUuid> parentID, std::optional<QString> position)
{
    FakeSyncEntity entity;
    entity.kind = kind;
    entity.id = id;
    entity.payload = std::move(payload);
    entity.parentID = parentID;
    entity.position = std::move(position);
    return record(std::move(entity));
}

// Leaves a tombstone instead of erasing the entry, so the deletion gets its own revision and feed
// entry. Parent and position are kept. An id never seen before gets a tombstone at revision 1.
void FakeSyncBackend::deleteEntity(const QString &kind, const QUuid &id)
{
    FakeSyncEntity entity = this->entity(kind, id).value_or(blankFakeSyncEntity(kind, id));
    entity.payload = QJsonValue(QJsonValue::Undefined);
    entity.deletedAt = m_backend.now();
    record(std::move(entity));
}

std::optional<FakeSyncEntity> FakeSyncBackend::entity(const QString &kind, const QUuid &id) const
{
    const auto found = m_entities.find({kind, id});
    if (found == m_entities.end())
        return std::nullopt;
    return found->second;
}

std::vector<FakeSyncEntity> FakeSyncBackend::entities() const
{
    std::vector<FakeSyncEntity> all;
    all.reserve(m_entities.size());
    for (const auto &[key, entity] : m_entities)
        all.push_back(entity);
    return all;
}

// Makes pull answer 410 with this epoch until a bootstrap starts. The second copy outlives that
// reset, so later snapshots go on reporting the epoch.
void FakeSyncBackend::rewindFeed(std::int64_t restoreEpoch)
{
    m_rewoundTo = restoreEpoch;
    m_restoreEpoch = restoreEpoch;
}

QUuid FakeSyncBackend::addAsset(QByteArray bytes, const QString &contentType)
{
    const QUuid id = QUuid::createUuid();
    // The checksum has to be taken before the bytes are moved into the asset on the next line.
    const QString checksum = sha256HexString(bytes);
    m_assets[id] = Asset{std::move(bytes), contentType, checksum, true};
    return id;
}

std::optional<FakeSyncBackend::Asset> FakeSyncBackend::asset(const QUuid &id) const
{
    const auto found = m_assets.find(id);
    if (found == m_assets.end())
        return std::nullopt;
    return found->second;
}

// Renders an entity as clients receive it. Feed entries pass a seq; snapshot entries pass nullopt,
// since a snapshot has one resume cursor in place of a number per change. Optional fields are left
// out rather than sent as null, and a null payload is treated like an undefined one.
QJsonObject FakeSyncBackend::envelope(const FakeSyncEntity &entity, std::optional<std::int64_t> seq) const
{
    QJsonObject envelope{{"envelopeVersion", 2},
                         {"kind", entity.kind},
                         {"schemaVersion", learningKinds.contains(entity.kind) ? 2 : 1},
                         {"compatibility", "required"},
                         {"entityId", uuidUpperText(entity.id)},
                         {"revision", fakeSyncNumber(entity.revision)}};
    if (seq)
        envelope.insert("seq", fakeSyncNumber(*seq));
    if (entity.deletedAt)
        envelope.insert("deletedAt", instantText(*entity.deletedAt));
    if (entity.parentID)
        envelope.insert("parentId", uuidUpperText(*entity.parentID));
    if (entity.position)
        envelope.insert("position", *entity.position);
    if (!entity.payload.isUndefined() && !entity.payload.isNull())
        envelope.insert("payload", entity.payload);
    return envelope;
}

// Describes the stored entity inside a push conflict, so the client can merge without fetching it.
// The names differ from the envelope: revision and times carry a server prefix, and the update
// time is included.
QJsonObject FakeSyncBackend::conflictSide(const FakeSyncEntity &entity) const
{
    QJsonObject side{{"kind", entity.kind}, {"entityId", uuidUpperText(entity.id)}, {"serverRevision", fakeSyncNumber(entity.revision)},
                     {"serverUpdatedAt", instantText(entity.updatedAt)}};
    if (entity.deletedAt)
        side.insert("serverDeletedAt", instantText(*entity.deletedAt));
    if (entity.parentID)
        side.insert("parentId", uuidUpperText(*entity.parentID));
    if (entity.position)
        side.insert("position", *entity.position);
    if (!entity.payload.isUndefined() && !entity.payload.isNull())
        side.insert("payload", entity.payload);
    return side;
}

// --- Routing ---------------------------------------------------------------------------------------

std::optional<FakeReply> FakeSyncBackend::serve(const FakeRequest &request)
{
    const QString &path = request.path;
    const bool sync = path.startsWith(QLatin1String("/v1/sync/"));
    const bool media = path.startsWith(QLatin1String("/v1/media/"));
    // nullopt declines the request, leaving paths outside these two prefixes to other endpoints.
    if (!sync && !media)
        return std::nullopt;
    const std::optional<QByteArray> bearer = request.header("Authorization");
    // Checked ahead of routing, so an unknown path under either prefix gives 401 without a good
    // token and 404 with one. The 7 skips the length of "Bearer ".
    if (!bearer || !bearer->startsWith("Bearer ") || !m_backend.acceptsAccessToken(QString::fromUtf8(bearer->mid(7))))
        return syncRefusal(401, QStringLiteral("invalid_token"));

    const QByteArray &method = request.method;
    if (method == "POST" && path == pushPath)
        return push(request);
    if (method == "POST" && path == eventsPath)
        return events(request);
    if (method == "GET" && path == pullPath)
        return pull(request);
    if (method == "POST" && path == bootstrapPath)
        return startBootstrap();
    if (method == "GET" && path == bootstrapPagesPath) {
        // Counts down page requests: with 2 set, two pages are served and the third request finds
        // 0 and expires the snapshots before it is answered. The counter is cleared at that point,
        // so a bootstrap started afterwards can be paged to its end.
        if (m_pagesBeforeExpiry && (*m_pagesBeforeExpiry)-- <= 0) {
            m_pagesBeforeExpiry.reset();
            expireSnapshots();
        }
        return bootstrapPage(request);
    }
    if (method == "POST" && path == uploadSessionsPath)
        return openUploadSession(request);
    static const QString uploads = QStringLiteral("/v1/media/uploads/");
    // A preset upload reply replaces the whole step: nothing is stored and the session stays open
    // for a later attempt.
    if (method == "PUT" && path.startsWith(uploads))
        return m_uploadReply ? *m_uploadReply : receiveUpload(request, path.mid(uploads.size()));
    static const QString assets = QStringLiteral("/v1/media/assets/");
    static const QString grantTail = QStringLiteral("/download-url");
    // The asset id is what lies between the prefix and the "/download-url" tail, hence both
    // lengths are subtracted.
    if (method == "GET" && path.startsWith(assets) && path.endsWith(grantTail))
        return downloadGrant(path.mid(assets.size(), path.size() - assets.size() - grantTail.size()));
    static const QString blobs = QStringLiteral("/v1/media/blobs/");
    if (method == "GET" && path.startsWith(blobs))
        return blob(path.mid(blobs.size()));
    return syncRefusal(404, QStringLiteral("not_found"));
}

// --- Push and events -------------------------------------------------------------------------------

FakeReply FakeSyncBackend::push(const FakeRequest &request)
{
    // Applies the mutations in order and gives one result for each. A malformed item turns the
    // whole answer into a 400, yet the items before it are already applied and remembered, so
    // sending the batch again reports those as duplicates.
    const QJsonObject body = request.json();
    if (!body.value("mutations").isArray())
        return syncRefusal(400, QStringLiteral("invalid_request"));
    QJsonArray results;
    for (const QJsonValue &item : body.value("mutations").toArray()) {
        const QJsonObject mutation = item.toObject();
        const std::optional<QUuid> mutationID = syncUuid(mutation.value("clientMutationId"));
        const std::optional<QUuid> entityID = syncUuid(mutation.value("entityId"));
        const QString kind = mutation.value("kind").toString();
        const QString op = mutation.value("op").toString();
        if (!mutationID || !entityID || kind.isEmpty() || (op != QLatin1String("upsert") && op != QLatin1String("delete")) ||
            !parseRfc3339(mutation.value("updatedAt").toString()))
            return syncRefusal(400, QStringLiteral("invalid_request"));
        // Makes retries idempotent: a known mutation id returns its first result with the status
        // replaced and changes nothing. Conflicts are remembered too, so a client resolving one
        // needs a new mutation id; the old one would repeat the conflict details under
        // "duplicate".
        if (const auto seen = m_results.find(*mutationID); seen != m_results.end()) {
            QJsonObject duplicate = seen->second;
            duplicate.insert("status", "duplicate");
            results.append(duplicate);
            continue;
        }
        QJsonObject result{{"clientMutationId", uuidUpperText(*mutationID)}};
        const std::optional<FakeSyncEntity> held = entity(kind, *entityID);
        const QJsonValue base = mutation.value("baseRevision");
        // A missing base counts as 0. Stored revisions start at 1, so such a mutation can create
        // an entity but conflicts with any that exists, tombstones included.
        const std::int64_t baseRevision = base.isDouble() ? base.toInteger() : 0;
        // With revision 3 stored, a base of 2 is a conflict and leaves the entity alone, while a
        // base of 3 is accepted and stored as revision 4.
        if (held && baseRevision < held->revision) {
            result.insert("status", "conflict");
            result.insert("revision", fakeSyncNumber(held->revision));
            result.insert("code", "revision_conflict");
            result.insert("conflict", conflictSide(*held));
        } else {
            FakeSyncEntity changed = held.value_or(blankFakeSyncEntity(kind, *entityID));
            // Parent and position are taken from the mutation as they stand: leaving one out
            // clears it rather than keeping the stored value. This holds for deletes as well.
            changed.parentID = syncUuid(mutation.value("parentId"));
            changed.position = mutation.contains("position") ? std::optional(mutation.value("position").toString())
                                                              : std::nullopt;
            if (op == QLatin1String("delete")) {
                changed.payload = QJsonValue(QJsonValue::Undefined);
                changed.deletedAt = m_backend.now();
            } else {
                changed.payload = mutation.value("payload");
                // An upsert over a tombstone brings the entity back, provided its base revision
                // matches the tombstone's.
                changed.deletedAt.reset();
            }
            const FakeSyncEntity &stored = record(std::move(changed));
            result.insert("status", "accepted");
            result.insert("revision", fakeSyncNumber(stored.revision));
            result.insert("seq", fakeSyncNumber(m_seq));
        }
        m_results[*mutationID] = result;
        results.append(result);
    }
    return FakeReply::json(200, compactJSON(QJsonObject{{"results", results}}));
}

// Takes learning events, which are appended once and never revised, so there is no conflict check.
// Results share m_results with push, so a mutation id used on one route counts as a duplicate on
// the other.
FakeReply FakeSyncBackend::events(const FakeRequest &request)
{
    const QJsonObject body = request.json();
    if (!body.value("events").isArray())
        return syncRefusal(400, QStringLiteral("invalid_request"));
    QJsonArray results;
    for (const QJsonValue &item : body.value("events").toArray()) {
        const std::optional<QUuid> mutationID = syncUuid(item.toObject().value("clientMutationId"));
        if (!mutationID)
            return syncRefusal(400, QStringLiteral("invalid_request"));
        if (const auto seen = m_results.find(*mutationID); seen != m_results.end()) {
            QJsonObject duplicate = seen->second;
            duplicate.insert("status", "duplicate");
            results.append(duplicate);
            continue;
        }
        if (m_checksLearningOrder) {
            if (const auto refusal = learningOrderRefusal(item.toObject())) {
                // A rejection is not remembered in m_results, so the same mutation id is judged
                // afresh when sent again, for instance once the clock has moved on.
                results.append(QJsonObject{{"clientMutationId", uuidUpperText(*mutationID)}, {"status", "rejected"}, {"code", *refusal}});
                continue;
            }
            const QJsonObject event = item.toObject();
            // Notes which event took this device sequence number, for learningOrderRefusal to
            // compare with later events. It runs after the check, so a refused event cannot claim
            // a number.
            if (const auto installation = syncUuid(event.value("deviceInstallationId"))) {
                m_sequenceOwners[{*installation, std::int64_t(event.value("deviceSeq").toDouble())}] =
                    syncUuid(event.value("eventId")).value_or(QUuid());
            }
        }
        m_events.insert(*mutationID);
        // Must advance before feedLearningEvent, which stamps the current m_seq on the feed entry;
        // the result then reports the same number.
        ++m_seq;
        feedLearningEvent(item.toObject());
        const QJsonObject result{{"clientMutationId", uuidUpperText(*mutationID)}, {"status", "accepted"}, {"seq", fakeSyncNumber(m_seq)}};
        m_results[*mutationID] = result;
        results.append(result);
    }
    return FakeReply::json(200, compactJSON(QJsonObject{{"results", results}}));
}

void FakeSyncBackend::feedLearningEvent(const QJsonObject &event)
{
    // As the other devices of the account read it: the event's own kind and schema version, the
    // event whole as the payload, under its event id.
    QJsonObject change{{"envelopeVersion", 2},
                       {"kind", event.value("kind")},
                       {"schemaVersion", event.value("schemaVersion")},
                       {"compatibility", event.value("compatibility")},
                       {"entityId", event.value("eventId")},
                       {"revision", 1},
                       {"payload", event}};
    // Stored before seq is added, because the history is replayed in snapshots, whose changes
    // carry no sequence number. The feed gets the numbered copy.
    m_learningHistory.push_back(change);
    change.insert("seq", fakeSyncNumber(m_seq));
    m_feed.emplace_back(m_seq, std::move(change));
}

// Returns the rejection code for an event that breaks the ordering rules, or nullopt when it may
// be accepted. It only reads state; events records the sequence owner afterwards.
std::optional<QString> FakeSyncBackend::learningOrderRefusal(const QJsonObject &event) const
{
    // Twelve hours in milliseconds. An event clock exactly that far ahead of the backend's time
    // still passes, and one millisecond more is refused. A missing clock reads as 0 and passes.
    constexpr double toleratedAheadMillis = 43'200'000.0;
    const double physical = event.value("eventClock").toObject().value("physicalMillis").toDouble();
    if (physical > double(m_backend.now().toMSecsSinceEpoch()) + toleratedAheadMillis)
        return QStringLiteral("device_clock_order_violation");
    const std::optional<QUuid> installation = syncUuid(event.value("deviceInstallationId"));
    if (!installation)
        return std::nullopt;
    const auto owner = m_sequenceOwners.find({*installation, std::int64_t(event.value("deviceSeq").toDouble())});
    // The same event may present its sequence number again, for example under a new mutation id; a
    // different event with that number from the same installation collides.
    if (owner != m_sequenceOwners.end() && owner->second != syncUuid(event.value("eventId")).value_or(QUuid()))
        return QStringLiteral("installation_sequence_collision");
    return std::nullopt;
}

// --- Pull and snapshots ----------------------------------------------------------------------------

FakeReply FakeSyncBackend::pull(const FakeRequest &request) const
{
    // Comes before the cursor is parsed, so a rewound feed answers 410 even to a malformed cursor.
    if (m_rewoundTo) {
        return FakeReply::json(
            410, compactJSON(QJsonObject{{"error", QJsonObject{{"code", "sync_feed_rewound"}, {"restoreEpoch", fakeSyncNumber(*m_rewoundTo)}}}}));
    }
    const std::optional<std::int64_t> after =
        parseCursor(request.query.queryItemValue(QStringLiteral("cursor"), QUrl::FullyDecoded));
    bool limitRead = false;
    const int limit = request.query.queryItemValue(QStringLiteral("limit")).toInt(&limitRead);
    // A cursor beyond the newest change is refused instead of giving an empty page. One equal to
    // m_seq is valid and means the client is up to date.
    if (!after || *after > m_seq)
        return syncRefusal(400, QStringLiteral("invalid_cursor"));
    if (!limitRead || limit <= 0)
        return syncRefusal(400, QStringLiteral("invalid_request"));
    // The binary search relies on the feed being in ascending order, which holds because m_seq
    // grows before each append. With entries 1 to 5 and cursor "c3", it lands on entry 4.
    const auto first = std::upper_bound(m_feed.begin(), m_feed.end(), *after,
                                        [](std::int64_t seq, const auto &entry) { return seq < entry.first; });
    QJsonArray changes;
    // Starting from the given cursor lets an empty page return the same position. From "c3" with
    // limit 1 and five entries, the page holds change 4, the next cursor follows 4 and hasMore is
    // true.
    std::int64_t last = *after;
    auto at = first;
    for (; at != m_feed.end() && changes.size() < std::min(limit, maxPageChanges); ++at) {
        changes.append(at->second);
        last = at->first;
    }
    const QJsonObject page{{"changes", changes}, {"nextCursor", cursorAfter(last)}, {"hasMore", at != m_feed.end()}};
    return FakeReply::json(200, compactJSON(page));
}

FakeReply FakeSyncBackend::startBootstrap()
{
    // Runs before anything is gathered, so changes the hook makes are in the snapshot and are
    // covered by its resume cursor.
    if (m_beforeSnapshot)
        m_beforeSnapshot(*this);
    m_rewoundTo.reset();
    Snapshot snapshot;
    for (const auto &[key, entity] : m_entities) {
        // Tombstones are skipped: a snapshot lists what exists, and deletions made later reach the
        // client through the feed.
        if (!entity.deletedAt)
            snapshot.changes.push_back(envelope(entity, std::nullopt));
    }
    snapshot.changes.insert(snapshot.changes.end(), m_learningHistory.begin(), m_learningHistory.end());
    // Taken together with the copied changes, so whatever is recorded while the client is still
    // paging has a higher number and arrives with the first pull.
    snapshot.resumeCursor = cursorAfter(m_seq);
    snapshot.expiresAt = m_backend.now().addSecs(3600);
    snapshot.restoreEpoch = m_restoreEpoch;
    const QString id = QStringLiteral("snapshot-%1").arg(++m_nextSnapshot);
    m_snapshots[id] = std::move(snapshot);
    // The first page comes with the bootstrap answer itself; the pages route serves those from 1
    // on.
    return snapshotPage(id, m_snapshots[id], 0);
}

// Cuts one page out of the stored changes. With 5 changes and a page size of 2, page 2 starts at
// 4, ends at 5 and has no nextPageToken, which tells the client it is done. Clamping the offset to
// the total gives an empty page for a number past the end.
FakeReply FakeSyncBackend::snapshotPage(const QString &snapshotID, const Snapshot &snapshot, int page) const
{
    const qsizetype total = static_cast<qsizetype>(snapshot.changes.size());
    const qsizetype offset = std::min<qsizetype>(qsizetype{page} * m_snapshotPageSize, total);
    const qsizetype end = std::min<qsizetype>(offset + m_snapshotPageSize, total);
    QJsonArray changes;
    for (qsizetype i = offset; i < end; ++i)
        changes.append(snapshot.changes[static_cast<std::size_t>(i)]);
    QJsonArray covered;
    for (const QString &kind : fakeSyncKinds)
        covered.append(kind);
    QJsonObject answer{{"snapshotId", snapshotID},
                       {"expiresAt", instantText(snapshot.expiresAt)},
                       {"coveredKinds", covered},
                       {"ordinalOffset", fakeSyncNumber(offset)},
                       {"changes", changes},
                       {"resumeCursor", snapshot.resumeCursor},
                       {"totalItems", fakeSyncNumber(total)},
                       {"restoreEpoch", fakeSyncNumber(snapshot.restoreEpoch)}};
    if (end < total)
        answer.insert("nextPageToken", QStringLiteral("page-%1").arg(page + 1));
    return FakeReply::json(200, compactJSON(answer));
}

FakeReply FakeSyncBackend::bootstrapPage(const FakeRequest &request) const
{
    const QString id = request.query.queryItemValue(QStringLiteral("snapshotId"), QUrl::FullyDecoded);
    const QString token = request.query.queryItemValue(QStringLiteral("pageToken"), QUrl::FullyDecoded);
    const auto found = m_snapshots.find(id);
    // An unknown snapshot id and one whose hour has run out get the same answer, so the client has
    // a single case for starting over.
    if (found == m_snapshots.end() || found->second.expiresAt <= m_backend.now())
        return syncRefusal(410, QStringLiteral("snapshot_expired"));
    bool ok = false;
    const int page = token.startsWith(QLatin1String("page-")) ? token.mid(5).toInt(&ok) : 0;
    // ok stays false when the prefix is missing, so that case fails here along with unreadable
    // numbers. "page-0" is refused too, as page 0 is never handed out as a token.
    if (!ok || page <= 0)
        return syncRefusal(400, QStringLiteral("invalid_page_token"));
    return snapshotPage(id, found->second, page);
}

// --- Media -----------------------------------------------------------------------------------------

FakeReply FakeSyncBackend::openUploadSession(const FakeRequest &request)
{
    const QJsonObject body = request.json();
    const QString contentType = body.value("contentType").toString();
    const QString checksum = body.value("checksum").toString();
    // A SHA-256 digest in hex is 64 characters long; only the length is checked here, and the
    // value is compared once bytes arrive.
    if (contentType.isEmpty() || !body.value("byteSize").isDouble() || checksum.size() != 64)
        return syncRefusal(400, QStringLiteral("invalid_request"));
    const QString expiresAt = instantText(m_backend.now().addSecs(900));
    // Content already held is recognised by checksum alone, and the client gets the existing asset
    // id with no upload URL. The comparison is on text, so a digest in another letter case counts
    // as new content.
    for (const auto &[id, held] : m_assets) {
        if (held.uploaded && held.checksum == checksum) {
            QJsonObject answer{{"assetId", uuidUpperText(id)}, {"alreadyUploaded", true}};
            if (!m_omitExpiresAt)
                answer.insert("expiresAt", expiresAt);
            return FakeReply::json(200, compactJSON(answer));
        }
    }
    const QUuid id = QUuid::createUuid();
    const QString token = QStringLiteral("upload-%1").arg(++m_nextUpload);
    // The asset id is fixed now but enters m_assets only after a good upload, so asking to
    // download it before then gives asset_not_found.
    m_uploads[token] = UploadSession{id, contentType, static_cast<std::int64_t>(body.value("byteSize").toInteger()), checksum};
    const QString path = QStringLiteral("/v1/media/uploads/") + token;
    QJsonObject answer{{"assetId", uuidUpperText(id)},
                       {"uploadUrl", m_uploadURLBase ? *m_uploadURLBase + path : path},
                       {"alreadyUploaded", false}};
    if (!m_omitExpiresAt)
        answer.insert("expiresAt", expiresAt);
    return FakeReply::json(200, compactJSON(answer));
}

FakeReply FakeSyncBackend::receiveUpload(const FakeRequest &request, const QString &token)
{
    const auto found = m_uploads.find(token);
    if (found == m_uploads.end())
        return syncRefusal(404, QStringLiteral("upload_not_found"));
    const UploadSession &session = found->second;
    // Size and digest must both match what the session announced. On a mismatch the session is
    // kept, so the client can send the bytes again to the same URL.
    if (request.body.size() != session.byteSize || sha256HexString(request.body) != session.checksum)
        return syncRefusal(400, QStringLiteral("media_checksum_mismatch"));
    m_assets[session.assetID] = Asset{request.body, session.contentType, session.checksum, true};
    // Erased last because session refers into this entry. The token works once: a repeated upload
    // after success gets upload_not_found.
    m_uploads.erase(found);
    return FakeReply::json(204, {});
}

// Describes an asset and points to its blob route, which serve guards with the same token check.
// Text that is no UUID and an unknown id give the same 404.
FakeReply FakeSyncBackend::downloadGrant(const QString &assetText) const
{
    const std::optional<QUuid> id = parseUuidText(assetText);
    const auto found = id ? m_assets.find(*id) : m_assets.end();
    if (found == m_assets.end())
        return syncRefusal(404, QStringLiteral("asset_not_found"));
    QJsonObject grant{{"assetId", uuidUpperText(*id)},
                      {"downloadUrl", QStringLiteral("/v1/media/blobs/") + uuidUpperText(*id)},
                      {"contentType", found->second.contentType},
                      {"byteSize", fakeSyncNumber(found->second.bytes.size())},
                      {"checksum", found->second.checksum}};
    if (!m_omitExpiresAt)
        grant.insert("expiresAt", instantText(m_backend.now().addSecs(900)));
    return FakeReply::json(200, compactJSON(grant));
}

FakeReply FakeSyncBackend::blob(const QString &assetText) const
{
    const std::optional<QUuid> id = parseUuidText(assetText);
    const auto found = id ? m_assets.find(*id) : m_assets.end();
    if (found == m_assets.end())
        return syncRefusal(404, QStringLiteral("asset_not_found"));
    // Extra bytes make the body longer than the byteSize and checksum given in the grant, letting
    // a test see how the client treats a download that doesn't match. With a count of 0 the stored
    // bytes go out unchanged.
    FakeReply reply = FakeReply::json(200, found->second.bytes + QByteArray(m_extraDownloadBytes, 'x'));
    reply.headers.append({"Content-Type", found->second.contentType.toUtf8()});
    return reply;
}

} // namespace tavrel::testing
