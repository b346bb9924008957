/*
 * Gives each test its own store file and one context to read and write through, with helpers that
 * add rows and count records. The members are built in declaration order, each from those above
 * it: folder, schema, container, context. The insert helpers do not save, so a test must call
 * context.save() itself when it needs the rows committed.
 */
#pragma once

// A library store in a temporary folder, opened as the application opens it (current schema and
// indexes), with one selected scope: what the tests of the outgoing sync side work on.

#include "ObjectStore/ModelContainer.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/PersistenceTestStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrel::testing {

class OutgoingSyncStoreTest : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: the folder is removed only after the context
    // and container are gone.
    QTemporaryDir folder;
    std::shared_ptr<const store::Schema> schema = persistence::testing::currentSchema();
    std::shared_ptr<store::ModelContainer> container = openStore();
    store::ModelContext context = container->mainContext();
    QString scope = QStringLiteral("anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11");

    // Runs as a member initialiser, so it may use only folder and schema, which are declared
    // before container.
    std::shared_ptr<store::ModelContainer> openStore()
    {
        store::ContainerOptions options;
        options.indexes = persistence::currentIndexDeclarations();
        return store::ModelContainer::open(store::StoreLocation::file(folder.filePath(QStringLiteral("library.store"))),
                                           schema, nullptr, options);
    }

    // A card of the scope with every required column filled, inserted unsaved.
    persistence::PersistedFlashcard insertCard(const QUuid &deckId, const QUuid &memoryUnitId)
    {
        auto card = persistence::PersistedFlashcard::create(schema);
        card.setScopeId(scope);
        card.setId(QUuid::createUuid());
        // The ids are stored as given; no matching deck or memory unit is looked up.
        card.setDeckId(deckId);
        card.setOrder(0);
        card.setTypeRaw(QStringLiteral("basic"));
        card.setFrontData(QByteArray("{}"));
        card.setBackData(QByteArray("{}"));
        card.setOptionsData(QByteArray("[]"));
        card.setMemoryUnitId(memoryUnitId);
        context.insert(card.record());
        return card;
    }

    persistence::PersistedDeck insertDeck()
    {
        auto deck = persistence::testing::newDeckRow(schema);
        deck.setScopeId(scope);
        context.insert(deck.record());
        return deck;
    }

    template <class F>
    static store::ObjectStoreError::Code storeErrorOf(F &&f)
    {
        try {
            f();
        } catch (const store::ObjectStoreError &e) {
            return e.code();
        }
        // Without an exception the test is marked as failed but goes on, so the code returned next
        // is a mere filler.
        ADD_FAILURE() << "no ObjectStoreError";
        return store::ObjectStoreError::Code::invalidOperation;
    }

    template <class Record>
    std::int64_t countOf()
    {
        // Counts the records of all scopes, not just the selected one.
        return context.count(Record::entityName.toString());
    }
};

} // namespace tavrel::testing
