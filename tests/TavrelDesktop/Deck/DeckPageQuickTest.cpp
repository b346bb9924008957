// The deck page and the card preview driven from QML over the real library view model on the
// in-memory deck and note repositories, without web readers (sides show as plain text).

#include "DeckPageFixture.h"
#include "QuickTestFolder.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

class DeckPageQuickSetup : public QObject {
    Q_OBJECT
public:
    // Every later write of that operation ("archiveDeck", "updateDeck", ...) fails; an empty name
    // lets every write through again.
    Q_INVOKABLE void failWrites(const QString &operation)
    {
        if (operation.isEmpty()) {
            fixture.repository->setWriteHook({});
            return;
        }
        fixture.repository->setWriteHook([operation](QStringView attempted) {
            if (attempted == operation)
                throw std::runtime_error("The disk is full.");
        });
    }
    Q_INVOKABLE bool isArchived(const QString &deckId) const
    {
        const std::optional<QUuid> id = tavrel::libraryRecordUUID(deckId);
        for (const tavrel::Deck &deck : fixture.repository->storedDecks())
            if (id && deck.id == *id)
                return deck.isArchived();
        return false;
    }

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("deckFolders"), fixture.folders.get());
        context->setContextProperty(QStringLiteral("deckServices"), fixture.services.get());
        context->setContextProperty(QStringLiteral("bioDeckId"), tavrel::libraryRecordID(fixture.bio.id));
        context->setContextProperty(QStringLiteral("geoDeckId"), tavrel::libraryRecordID(fixture.geo.id));
        context->setContextProperty(QStringLiteral("relatedNoteId"), fixture.noteID.toString(QUuid::WithoutBraces));
        context->setContextProperty(QStringLiteral("deckHarness"), this);
    }

public:
    tavrel::testing::DeckPageFixture fixture;
};

} // namespace

TEST(DeckPageQuick, BioDeckTilesChipsDialogsAndPreview)
{
    DeckPageQuickSetup setup;
    // Paths are relative to the build folder, where the tests run.
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("DeckPage", tavrel::testing::quickFolderBeside(__FILE__), &setup), 0);
}

#include "DeckPageQuickTest.moc"
