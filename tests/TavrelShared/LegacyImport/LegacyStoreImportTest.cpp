// The earlier store of this application ("default.store" of an older schema version) copied into a
// library folder that has no store yet, then opened, migrated and moved into a scope.

#include "LibraryLocation/LegacyLibraryImport.h"

#include "LibraryLocation/LibraryFileTestSupport.h"
#include "LibraryLocation/LibraryOpenFailure.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/Migration.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "ScopeStampingFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using persistence::SchemaVersionName;

class LegacyStoreImportTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Members are initialised in this order: location reads dir.path() and importing is built from
    // location, so dir has to stay first. It is also destroyed last, which removes the folder
    // after the other members are gone.
    LibraryLocation location{dir.path()};
    QString importing = location.filePath(QStringLiteral("Tavrel.store.importing"));

    // An earlier store of the given version holding one folder named "Earlier".
    void writeEarlierStore(SchemaVersionName version)
    {
        const auto &schema = persistence::schemaOf(version);
        store::createStoreAtVersion(location.legacyStoreFile(), schema, [&schema](store::ModelContext &context) {
            // The record is created from the same schema the store is written with, so it has the
            // attributes of that version and not of the current one. The name is set after the
            // required attributes are filled, so "Earlier" is the value that stays.
            store::Record folder = store::Record::create(schema, u"PersistedFolder");
            persistence::testing::fillRequiredAttributes(folder, 1);
            folder.set(u"name", QStringLiteral("Earlier"));
            context.insert(folder);
        });
    }
};

TEST_F(LegacyStoreImportTest, EarlierStoresOfEveryVersionAreCopiedAndOpenInOneScope)
{
    for (const SchemaVersionName version : {SchemaVersionName::v1, SchemaVersionName::v2, SchemaVersionName::v2_1,
                                            SchemaVersionName::v5, SchemaVersionName::v8, SchemaVersionName::v10}) {
        SCOPED_TRACE(persistence::versionIdentifier(version).text().toStdString());
        // The versions share one folder, so the files of the previous round go first and each
        // import starts without a store. The previous controller was destroyed at the end of its
        // iteration, before these removals.
        QFile::remove(location.storeFile());
        QFile::remove(location.legacyStoreFile());
        writeEarlierStore(version);
        // Taken before the import, for the byte comparison below that shows the source was left
        // unchanged.
        const QByteArray earlier = libraryTestFileBytes(location.legacyStoreFile());
        // What an interrupted attempt left behind goes first.
        writeLibraryTestFile(importing, "half a copy");
        writeLibraryTestFile(importing + QStringLiteral("-wal"), "stale");

        ASSERT_EQ(probeLegacyStore(location.legacyStoreFile()), LegacyStoreKind::ours);
        importLegacyStore(location.legacyStoreFile(), location);
        EXPECT_TRUE(QFile::exists(location.storeFile()));
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            EXPECT_FALSE(QFile::exists(importing + QLatin1String(suffix))) << suffix;
        // Checked before the controller opens the store, since an open SQLite store may have a
        // write-ahead log of its own. Here the imported library must be complete in its one file.
        EXPECT_FALSE(QFile::exists(location.storeFile() + QStringLiteral("-wal")));
        EXPECT_EQ(libraryTestFileBytes(location.legacyStoreFile()), earlier);

        PersistenceController controller(false, location.storeFile(), std::nullopt);
        const QString scope = controller.scopeProvider().currentScope().rawValue();
        auto context = controller.container()->mainContext();
        const auto folders = persistence::fetchAll<persistence::PersistedFolder>(context);
        // Fatal on a mismatch, because front() on an empty result is undefined.
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(folders.front().name(), QStringLiteral("Earlier"));
        // The migrated row must carry exactly the scope the controller reports as current; the
        // prefix check then shows that this scope is an anonymous one.
        EXPECT_EQ(folders.front().scopeId(), scope);
        EXPECT_TRUE(scope.startsWith(QStringLiteral("anonymous:")));
    }
}

TEST_F(LegacyStoreImportTest, ACopyThatIsNotOursIsRemovedAndReportedUnreadable)
{
    // Has an entity named like ours, but version 1.0.0 and a single attribute: the name
    // PersistedFolder alone does not make a store ours.
    const auto other = store::Schema::make({1, 0, 0}, {store::EntityDescription{
                                                          QStringLiteral("PersistedFolder"), {store::properties::text(QStringLiteral("name"))}}});
    store::createStoreAtVersion(location.legacyStoreFile(), other, {});
    EXPECT_EQ(probeLegacyStore(location.legacyStoreFile()), LegacyStoreKind::foreign);
    // Caught by hand rather than with EXPECT_THROW, so that the exception can be compared with the
    // expected one. ADD_FAILURE does not end the test, so the file checks after it still run.
    try {
        importLegacyStore(location.legacyStoreFile(), location);
        ADD_FAILURE() << "a foreign copy was imported";
    } catch (const LibraryOpenFailure &failure) {
        EXPECT_EQ(failure, LibraryOpenFailure::legacyStoreUnreadable(location.legacyStoreFile()));
    }
    EXPECT_FALSE(QFile::exists(importing));
    EXPECT_FALSE(QFile::exists(location.storeFile()));
}

TEST_F(LegacyStoreImportTest, AnUnreadableEarlierStoreIsNeitherCopiedNorChanged)
{
    // The file exists and has 8192 bytes, yet holds no store. The probe answers unreadable here,
    // but noFile for a path with nothing at it.
    const QByteArray garbage(8192, 'x');
    writeLibraryTestFile(location.legacyStoreFile(), garbage);
    EXPECT_EQ(probeLegacyStore(location.legacyStoreFile()), LegacyStoreKind::unreadable);
    // Fails with the store's own error type, unlike a foreign store, which is reported as a
    // LibraryOpenFailure.
    EXPECT_THROW(importLegacyStore(location.legacyStoreFile(), location), store::ObjectStoreError);
    EXPECT_FALSE(QFile::exists(importing));
    EXPECT_FALSE(QFile::exists(location.storeFile()));
    EXPECT_EQ(libraryTestFileBytes(location.legacyStoreFile()), garbage);
    EXPECT_EQ(probeLegacyStore(location.filePath(QStringLiteral("missing.store"))), LegacyStoreKind::noFile);
}

TEST_F(LegacyStoreImportTest, FinalizingAMissingCopyFailsWithoutCreatingIt)
{
    try {
        finalizeImportedStore(importing);
        ADD_FAILURE() << "a missing copy was finalized";
    } catch (const LibraryOpenFailure &failure) {
        EXPECT_EQ(failure.failureCase(), LibraryOpenFailure::Case::storeUnavailable);
        // Just the fixed start is compared; the detail after the colon is left open.
        EXPECT_TRUE(failure.reason().startsWith(QStringLiteral("The imported library could not be finalized: ")))
            << failure.reason().toStdString();
    }
    // SQLite creates a missing file when it opens one in its default mode, so a failed finalize
    // has to be checked for leaving an empty library behind.
    EXPECT_FALSE(QFile::exists(importing));
}

} // namespace
} // namespace tavrel
