// The deck page and the card preview driven from QML over the real library view model on the
// in-memory deck and note repositories, without web readers (sides show as plain text).

#include "DeckPageFixture.h"
#include "QuickTestFolder.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace {

class DeckPageQuickSetup : public QObject {
    Q_OBJECT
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
