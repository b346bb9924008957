/*
 * Opens an in-memory store and fills it with rows that belong to a named data scope. The makers
 * build a row against the shared schema for the scope they are given and insert it through the
 * main context; decks, cards and blocks also copy their parent's id next to the relationship. The
 * readers at the end query that same main context, so a test can compare what each scope holds.
 */
#pragma once

// A store of the current schema with its declared indexes, a scope provider on a second context (as
// the store container makes it), and makers of the scoped rows the scope-move tests need. Rows are
// inserted into the main context; call save() before handing the store to the provider.

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaVersions.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavrel::scope_fixtures {

using namespace tavrel::persistence;

class ScopeStoreTest : public ::testing::Test {
protected:
    // The initialisers run in declaration order and build on one another: the schema opens the
    // container, and the container makes both contexts. Moving one above what it uses would read a
    // member not yet constructed.
    std::shared_ptr<const store::Schema> schema = schemaOf(currentSchemaVersion);
    std::shared_ptr<store::ModelContainer> container = openStore(schema);
    store::ModelContext context = container->mainContext();
    store::ModelContext providerContext = container->newContext();
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);

    static std::shared_ptr<store::ModelContainer> openStore(const std::shared_ptr<const store::Schema> &schema)
    {
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        return store::ModelContainer::open(store::StoreLocation::inMemory(), schema, nullptr, options);
    }

    // Pads n with zeros to the twelve digits of the last group, so uuid(7) is
    // 00000000-0000-4000-8000-000000000007. The same number gives the same id each time, so a test
    // can put one id into two scopes. Keep n at zero or above.
    static QUuid uuid(int n) { return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))); }

    template <class T>
    T insert(T row)
    {
        context.insert(row.record());
        return row;
    }

    PersistedFolder folder(const QString &scope, int id, const QString &name = QStringLiteral("F"))
    {
        auto row = PersistedFolder::create(schema);
        // The key comes from the same scope and id as the two columns set after it; all three must
        // change together, or lookups by key and by scope would disagree.
        row.setScopedKey(ScopedKeys::scopedKey(scope, uuid(id)));
        row.setScopeId(scope);
        row.setId(uuid(id));
        row.setOrder(0);
        row.setName(name);
        row.setSymbolName(QStringLiteral("folder"));
        row.setAccentRaw(QStringLiteral("blue"));
        return insert(row);
    }

    PersistedDeck deck(const QString &scope, int id, const PersistedFolder &in = {})
    {
        auto row = PersistedDeck::create(schema);
        row.setScopedKey(ScopedKeys::scopedKey(scope, uuid(id)));
        row.setScopeId(scope);
        row.setId(uuid(id));
        row.setOrder(0);
        row.setTitle(QStringLiteral("D%1").arg(id));
        row.setSubtitle(QString());
        row.setSymbolName(QStringLiteral("deck"));
        row.setAccentRaw(QStringLiteral("blue"));
        // Without a folder both fields stay unset; otherwise the plain id and the relationship are
        // set together so that they name the same folder.
        if (in) {
            row.setFolderId(in.id());
            row.setFolder(in);
        }
        return insert(row);
    }

    // Also makes the card's review state, with one repetition and an interval of one day, but
    // answers only the card.
    PersistedFlashcard card(const QString &scope, int id, const PersistedDeck &in, const QByteArray &front = "front")
    {
        auto row = PersistedFlashcard::create(schema);
        row.setScopedKey(ScopedKeys::scopedKey(scope, uuid(id)));
        row.setScopeId(scope);
        row.setId(uuid(id));
        row.setDeckId(in.id());
        row.setOrder(0);
        row.setTypeRaw(QStringLiteral("basic"));
        row.setFrontData(front);
        row.setBackData("back");
        row.setOptionsData("[]");
        row.setDeck(in);
        insert(row);
        auto state = PersistedReviewState::create(schema);
        state.setScopeId(scope);
        state.setRepetitions(1);
        state.setIntervalDays(1);
        state.setEaseFactor(2.5);
        state.setLapses(0);
        // The state is not passed to insert(); this link ties it to a card that is already in the
        // context.
        state.setCard(row);
        return row;
    }

    PersistedNote note(const QString &scope, int id, const QByteArray &document)
    {
        // The second id is uuid(9999) for every note made here, so keep 9999 free where ids must
        // not coincide.
        return insert(initNote(schema, scope, uuid(id), uuid(9999), document));
    }

    PersistedStudyNote studyNote(const QString &scope, int id)
    {
        auto row = PersistedStudyNote::create(schema);
        row.setScopedKey(ScopedKeys::scopedKey(scope, uuid(id)));
        row.setScopeId(scope);
        row.setId(uuid(id));
        row.setCreatedAt(now);
        row.setMetadataUpdatedAt(now);
        return insert(row);
    }

    PersistedStudyNoteBlock block(const QString &scope, int id, const PersistedStudyNote &in)
    {
        auto row = PersistedStudyNoteBlock::create(schema);
        row.setScopedKey(ScopedKeys::scopedKey(scope, uuid(id)));
        row.setScopeId(scope);
        row.setId(uuid(id));
        row.setNoteId(in.id());
        row.setOrderKey(QStringLiteral("a"));
        row.setBlockType(QStringLiteral("paragraph"));
        row.setPayloadData("{}");
        row.setUpdatedAt(now);
        row.setNote(in);
        return insert(row);
    }

    // The second id is the next number: reviewEvent(scope, 5) uses uuid(5) and uuid(6), so an
    // event made with 6 shares an id with it.
    PersistedReviewEventRecord reviewEvent(const QString &scope, int id)
    {
        return insert(initReviewEventRecord(schema, scope, uuid(id), uuid(id + 1), now, "{}"));
    }

    PersistedSyncState syncState(const QString &scope, std::optional<QDateTime> lastSyncedAt = std::nullopt)
    {
        auto row = initSyncState(schema, scope);
        row.setLastSyncedAt(lastSyncedAt);
        return insert(row);
    }

    PersistedLocalDataScope registryRow(const QString &scope, const QString &state = QStringLiteral("complete"),
                                        bool active = false)
    {
        return insert(initLocalDataScope(schema, scope, now, state, active));
    }

    // Rows of a class carrying the scope id, by the index.
    std::int64_t countIn(QStringView entity, const QString &scope)
    {
        return context.count(entity.toString(), store::Predicate::equals(QStringLiteral("scopeId"), scope));
    }

    // Holds inactive rows too, with the flag as the value. Rows with the same scope id collapse
    // into one entry, the last one fetched.
    std::map<QString, bool> activeRegistry()
    {
        std::map<QString, bool> rows;
        for (const auto &row : fetchAll<PersistedLocalDataScope>(context))
            rows[row.scopeId()] = row.isActive();
        return rows;
    }

    template <class T>
    T rowWithKey(typename T::Property keyProperty, const QString &key)
    {
        return fetchFirst<T>(context, where<T>(keyProperty, key));
    }
};

} // namespace tavrel::scope_fixtures
