/*
 * Gives a test one in-memory store and the appliers that write incoming changes to it. A test
 * seeds rows with the insert helpers, builds an envelope with `upsert` or `tombstone`, passes it
 * to `apply`, then reads the rows back through the same context. The seeded rows and the
 * persistence take their scope from one provider, so the appliers look for rows where the helpers
 * put them.
 */
#pragma once

// The incoming side of the sync persistence over an in-memory store: appliers are called directly
// with hand-made envelopes, the context saved after each (rolled back when one throws, as the apply
// loop does), and rows read back. Library rows are seeded through the stores' own initialisers.

#include "CardContent/CardContentDocument.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/PersistenceTestStore.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Journal/StoredIncomingAppliers.h"
#include "Sync/StoredPersonalSync.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QUuid>

#include <optional>

namespace tavrel::testing {

// Members initialise in declaration order: `persistence` comes last because it is built from the
// context and the provider, which in turn need the container and schema above them.
class IncomingJournalFixture : public ::testing::Test {
protected:
    std::shared_ptr<const store::Schema> schema = persistence::testing::currentSchema();
    std::shared_ptr<store::ModelContainer> container =
        store::ModelContainer::open(store::StoreLocation::inMemory(), schema);
    store::ModelContext context = container->mainContext();
    LocalDataScopeProvider provider{
        LocalDataScope::anonymous(QUuid::fromString(QStringLiteral("0c6b1a2e-3f4d-4e5a-8b7c-9d0e1f2a3b4c")))};
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    StoredPersonalSync persistence{context, provider, incomingCollaborators()};

    // No media store: a fixture that needs one builds its own persistence and answers its appliers.
    StoredPersonalSync::Collaborators incomingCollaborators(MediaStore *mediaStore = nullptr)
    {
        StoredPersonalSync::Collaborators given;
        given.mediaStore = mediaStore;
        // Reads the member on each call, so a test that changes `now` moves the clock of a
        // persistence already built.
        given.now = [this] { return now; };
        return given;
    }

    [[nodiscard]] QString scope() const { return provider.selectedScopeId(); }
    // Virtual so that a derived fixture with its own persistence can return that one's appliers;
    // `apply` goes through here for the change as well as for its staged media.
    virtual StoredIncomingAppliers &appliers() { return persistence.incoming().appliers(); }

    // Sequence number and revision are both 1 whatever the entity; a test about ordering or newer
    // revisions sets them on the returned envelope. The default payload is an empty object, while
    // `std::nullopt` means no payload at all.
    static RawSyncEnvelope upsert(const QString &kind, const QUuid &id, std::optional<JSONValue> payload = JSONValue::object({}),
                                  std::optional<QUuid> parent = std::nullopt,
                                  std::optional<QString> position = std::nullopt)
    {
        RawSyncEnvelope envelope;
        envelope.seq = 1;
        envelope.kind = kind;
        envelope.entityID = id;
        envelope.revision = 1;
        envelope.parentID = parent;
        envelope.position = std::move(position);
        envelope.payload = std::move(payload);
        return envelope;
    }

    RawSyncEnvelope tombstone(const QString &kind, const QUuid &id)
    {
        RawSyncEnvelope envelope = upsert(kind, id, std::nullopt);
        envelope.deletedAt = now;
        return envelope;
    }

    // As the apply loop takes one row: the change and one save, or a rollback and the error.
    void apply(const RawSyncEnvelope &envelope)
    {
        try {
            appliers().applyEnvelope(envelope);
        } catch (...) {
            // Drops the half-made change, then the media staged for it, so the next envelope
            // starts from the last saved state.
            context.rollback();
            appliers().discardStagedMedia();
            throw;
        }
        context.save();
        // Reached only once the save has succeeded, so media are never attached for a row that was
        // not stored.
        appliers().attachStagedMedia();
    }

    template <typename Row>
    std::int64_t countOf()
    {
        // Counts the rows of every scope, not only those of `scope()`.
        return context.count(Row::entityName.toString());
    }

    persistence::PersistedFolder insertFolder(const QUuid &id, std::optional<QUuid> parent = std::nullopt)
    {
        auto row = persistence::PersistedFolder::create(schema);
        row.setScopeId(scope());
        row.setScopedKey(persistence::ScopedKeys::scopedKey(scope(), id));
        row.setId(id);
        // Only the parent's id is recorded; no parent row has to exist.
        row.setParentId(parent);
        row.setOrder(0);
        row.setName(QStringLiteral("F"));
        row.setSymbolName(QStringLiteral("folder.fill"));
        row.setAccentRaw(QStringLiteral("blue"));
        context.insert(row.record());
        // Saving here keeps the seeded row out of reach of a later rollback in `apply`.
        context.save();
        return row;
    }

    // The default folder is an empty handle, which tests false and leaves the deck in no folder.
    persistence::PersistedDeck insertDeck(const QUuid &id, const persistence::PersistedFolder &folder = {})
    {
        auto row = persistence::testing::newDeckRow(schema);
        row.setScopeId(scope());
        row.setScopedKey(persistence::ScopedKeys::scopedKey(scope(), id));
        row.setId(id);
        if (folder) {
            // A deck in a folder carries both the folder's id and the link to its row, and the two
            // must agree.
            row.setFolderId(folder.id());
            context.insert(row.record());
            row.setFolder(folder);
        } else {
            context.insert(row.record());
        }
        context.save();
        return row;
    }

    // Takes the deck's id rather than its row, and sets no link to a deck row itself.
    persistence::PersistedNote insertNote(const QUuid &id, const QUuid &deck)
    {
        auto row = persistence::initNote(schema, scope(), id, deck,
                                         persistence::encodeNoteDocument(CardContentDocument(), CardDirection::forward));
        context.insert(row.record());
        context.save();
        return row;
    }

    // A card with its review state, linked to the deck and note rows; without a memory unit unless given.
    persistence::PersistedFlashcard insertCard(const QUuid &id, const persistence::PersistedDeck &deck,
                                               const persistence::PersistedNote &note,
                                               std::optional<QUuid> memoryUnit = std::nullopt,
                                               ReviewState state = ReviewState::newState())
    {
        // Reads the ids from the deck and note rows, so both must be real rows, not empty handles.
        const Flashcard card = Flashcard::make(id, deck.id(), note.id(), 0, CardDirection::forward, {}, memoryUnit,
                                               CardType::basic, CardContentDocument(), {}, state);
        auto row = persistence::initFlashcard(schema, card, 0, scope());
        // Set after the initialiser so that the row holds exactly the argument, `std::nullopt`
        // included.
        row.setMemoryUnitId(memoryUnit);
        auto review = persistence::initReviewState(schema, state, scope());
        row.setReviewState(review);
        row.setDeck(deck);
        row.setNote(note);
        context.insert(row.record());
        context.save();
        return row;
    }
};

} // namespace tavrel::testing
