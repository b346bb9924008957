#pragma once

// The content outbox over the object store: staging a local change of one synced entity coalesces it
// into the entity's one pending row, raises the scope's change counter and clears the entity's sync
// issue, all as unsaved changes of the caller's context. The caller saves once with its own change, or
// rolls back on any failure.

#include "CardContent/JSONValue.h"
#include "Foundation/SyncEditBaseline.h"
#include "Foundation/SyncKind.h"
#include "Foundation/UuidGenerator.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/SelectedScope.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrel {

class StoredContentOutbox {
public:
    using Clock = std::function<QDateTime()>;
    using EntityKey = std::pair<SyncKind, QUuid>;

    StoredContentOutbox(store::ModelContext context, const persistence::SelectedScope &scope, Clock now);
    ~StoredContentOutbox();
    StoredContentOutbox(const StoredContentOutbox &) = delete;
    StoredContentOutbox &operator=(const StoredContentOutbox &) = delete;

    // One local change of a synced entity, as it is staged. Every field has its default, so a change
    // names the fields it sets.
    struct Change {
        SyncKind kind = SyncKind::folder;
        QUuid entityId{};
        SyncOp op = SyncOp::upsert;
        std::optional<QUuid> parentId{};
        QString position{};
        std::optional<JSONValue> payload{}; // left out of a delete
        bool deferredForMedia = false;
        // The payload as the sync coder has written it already: staged as these bytes, not written
        // again. `payload` may then be left out; where one is shown (an open conflict's local side) it
        // is read from the bytes.
        std::optional<QByteArray> payloadData{};
        // For an edit, the payload the entity had before it (none: nothing of it was stored). An
        // unchanged payload is staged only over the entity's row parked by a refused push (a terminal
        // code with no open conflict of its key), so that the edit is sent again.
        std::optional<JSONValue> before{};
        // For an edit, the revisions it started from: where the server has moved on through other
        // devices, the staged row claims the older revision as its base.
        std::optional<SyncEditBaseline> editedFrom{};
    };

    // Stages one change; answers whether it staged (false only for an unchanged edit, see `before`).
    // Throws EncodingError when the payload cannot be written (a non-finite number, text that is not
    // UTF-8) before anything is touched, and the store's errors (a failed fetch of the sync state,
    // known revision or conflict) as they come; the caller then rolls back. A failed read of the
    // parked row of an unchanged edit stages nothing.
    bool stage(const Change &change);
    // The upsert of the selected scope's settings document (daily goal, study-session and per-deck
    // settings, study plans), the one "settings" entity. Every "settings" upsert carries the whole
    // document built from the stored rows, whatever payload the change holds.
    [[nodiscard]] static Change settingsChange();
    // The settings document of `scope` (its raw value), as every "settings" upsert carries it:
    // "dailyGoal", "studySessionSettings" and "deckStudySettings" (keyed by lower-case deck ids) when
    // stored and readable, "studyPlans" always, possibly empty. Throws the store's fetch errors.
    [[nodiscard]] JSONValue settingsPayload(const QString &scope);

    // The revision an edit of the entity starts from: the pending row's base when that row is not
    // parked and has one, else the known server revision, else none. A failed read answers none.
    [[nodiscard]] std::optional<std::int64_t> baseRevision(SyncKind kind, const QUuid &entityId);

    // Runs `body` with the outbox rows, known revisions, conflicts and issues of the listed entities
    // read ahead in chunks of at most 500 keys, so staging them queries nothing per entity, and with the
    // scope's change counter written once when the batch ends instead of once per staged change. A
    // nested call extends the outer read-ahead; the outermost call drops it when the body returns or
    // throws.
    template <typename Body>
    decltype(auto) withPrefetched(const std::vector<EntityKey> &keys, Body &&body)
    {
        return prefetched(keys, PrefetchedKeys::mayHaveRows, false, std::forward<Body>(body));
    }
    // The same for a batch stored all or nothing (its caller rolls the unit of work back when any
    // change fails, an import): the rows of listed entities that have nothing stored (no row, known
    // revision, conflict or issue) are kept in memory, coalesced there when staged again, and
    // inserted in the order they were first staged when the batch ends (or, in a batch of thousands,
    // a few thousand at a time as it goes), each from one record filled again, so that no record is
    // made per row. Until then the batch reads the outbox only through
    // this outbox (a lookup of such an entity inserts the rows kept so far first).
    template <typename Body>
    decltype(auto) withPrefetchedBatch(const std::vector<EntityKey> &keys, Body &&body)
    {
        return prefetched(keys, PrefetchedKeys::mayHaveRows, true, std::forward<Body>(body));
    }
    // The same for entities the caller has just read to have neither an outbox row nor a known server
    // revision (nothing of theirs was ever staged or pushed): only their conflicts and issues are read.
    template <typename Body>
    decltype(auto) withPrefetchedUnannounced(const std::vector<EntityKey> &keys, Body &&body)
    {
        return prefetched(keys, PrefetchedKeys::unannounced, false, std::forward<Body>(body));
    }
    // Both: entities read to be unannounced, staged as a batch stored all or nothing, their new rows
    // kept in memory as withPrefetchedBatch keeps them.
    template <typename Body>
    decltype(auto) withPrefetchedUnannouncedBatch(const std::vector<EntityKey> &keys, Body &&body)
    {
        return prefetched(keys, PrefetchedKeys::unannounced, true, std::forward<Body>(body));
    }
    [[nodiscard]] bool isPrefetching() const { return bool(m_prefetched); }

private:
    struct Prefetched;
    struct Lookup;
    enum class PrefetchedKeys { mayHaveRows, unannounced };

    template <typename Body>
    decltype(auto) prefetched(const std::vector<EntityKey> &keys, PrefetchedKeys given, bool batch, Body &&body)
    {
        // Ends the read-ahead the call started, also when the body throws.
        struct End {
            StoredContentOutbox *outbox;
            bool started;
            void finish()
            {
                started = false;
                outbox->endPrefetch();
            }
            ~End()
            {
                if (started)
                    outbox->abandonPrefetch();
            }
        } end{this, beginPrefetch(keys, given, batch)};
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            std::forward<Body>(body)();
            if (end.started)
                end.finish();
        } else {
            decltype(auto) result = std::forward<Body>(body)();
            if (end.started)
                end.finish();
            return result;
        }
    }
    bool beginPrefetch(const std::vector<EntityKey> &keys, PrefetchedKeys given, bool batch);
    // Inserts the rows a batch kept in memory, in the order they were first staged; their keys are
    // then read from the store again.
    void insertKeptRows();
    // Writes the batch's change counter and drops the read-ahead; throws the store's error when the
    // counter cannot be written (the read-ahead is dropped all the same).
    void endPrefetch();
    // After a failure in the batch: writes the counter as far as it got when it can, and drops the
    // read-ahead. Never throws.
    void abandonPrefetch() noexcept;
    [[nodiscard]] std::int64_t nextGeneration(const QString &scope);
    void writeGeneration();
    [[nodiscard]] Lookup lookup(const QString &key, bool withIssues);
    [[nodiscard]] QString entityKey(SyncKind kind, const QUuid &entityId) const;
    // Whether an edit whose payload is unchanged is staged: only over a parked row.
    [[nodiscard]] bool stagesUnchangedEdit(const Change &change);
    void stageChange(const Change &change);
    // A new client mutation id for a staged row.
    [[nodiscard]] QUuid nextMutationId();

    store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
    Clock m_now;
    std::unique_ptr<Prefetched> m_prefetched;
    // Keyed at the first change staged: an outbox often stages none. The system's random source asked
    // once per row made about an eighth of a library's staging.
    std::optional<UuidGenerator> m_mutationIds;
};

} // namespace tavrel
