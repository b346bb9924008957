// The library's import sheet over the real interchange service on the in-memory container: a native
// archive's preview, Return imports, Escape cancels, junk bytes fail with the archive's sentence.

#include "App/AppContainer.h"
#include "InMemoryAppContainer.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/NativeInterchangeSerializer.h"
#include "QuickTestFolder.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Library/InterchangeImportController.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Writes the files the sheet is given.
class ImportServiceQuickFiles : public QObject {
    Q_OBJECT
public:
    // A native deck archive of one deck with `cards` basic cards.
    Q_INVOKABLE QUrl nativeDeck(const QString &name, const QString &title, int cards) const
    {
        // Ids are fixed and cards are numbered from 0, so 2 cards give card-0 with "Question 0"
        // and card-1 with "Question 1", and QML can predict the contents. With 0 cards the archive
        // holds an empty deck.
        tavrel::InterchangeDeck deck;
        deck.id = QStringLiteral("quick-deck");
        deck.title = title;
        deck.symbolName = QStringLiteral("book");
        deck.accent = QStringLiteral("blue");
        for (int i = 0; i < cards; ++i) {
            tavrel::InterchangeCard card;
            card.id = QStringLiteral("card-%1").arg(i);
            card.front.blocks = {tavrel::InterchangeContentBlock::text(QStringLiteral("Question %1").arg(i))};
            card.back.blocks = {tavrel::InterchangeContentBlock::text(QStringLiteral("Answer %1").arg(i))};
            deck.cards.append(card);
        }
        const tavrel::Sha256Hasher hasher;
        // Uses the serializer itself, so the sheet is given a genuine archive and not a hand-made
        // imitation.
        return write(name, tavrel::NativeInterchangeSerializer(hasher).write({}, {deck}, {}));
    }
    // Stores the text as it is, for files that are no archive.
    Q_INVOKABLE QUrl bytes(const QString &name, const QString &text) const { return write(name, text.toUtf8()); }

private:
    // Opening for writing truncates, so a second file of the same name replaces the first. The
    // file is closed when this function returns, before the caller can use the URL.
    QUrl write(const QString &name, const QByteArray &data) const
    {
        const QString path = m_folder.filePath(name);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(data);
        return QUrl::fromLocalFile(path);
    }

    // Deletes the folder with all its files when destroyed, so the URLs are good only as long as
    // this object lives.
    QTemporaryDir m_folder;
};

class ImportServiceQuickSetup : public QObject {
    Q_OBJECT
public:
    // The container has to be started first: the folders model and the importer are both made by
    // the app it returns, the importer with the interchange service and the preparation step.
    ImportServiceQuickSetup()
    {
        tavrel::AppContainer &app = container.start();
        folders = app.makeFoldersViewModel(false, false);
        importer = app.makeInterchangeImportController(app.makeInterchangeService(), app.prepareImport());
    }

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("serviceFolders"), folders.get());
        context->setContextProperty(QStringLiteral("serviceImporter"), importer.get());
        context->setContextProperty(QStringLiteral("serviceFiles"), &files);
    }

public:
    // Stays the first member: destruction runs backwards, so the importer and the folders model go
    // before the container they were made from.
    tavrel::testing::InMemoryAppContainerFixture container;
    std::unique_ptr<tavrel::FoldersViewModel> folders;
    std::unique_ptr<tavrel::InterchangeImportController> importer;
    ImportServiceQuickFiles files;
};

} // namespace

TEST(ImportServiceQuick, TheSheetOverTheRealService)
{
    ImportServiceQuickSetup setup;
    // Built from this source file's own location, so the QML tests are looked for in the
    // importquick folder beside it.
    const QByteArray folder = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("importquick")).toUtf8();
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("ImportService", folder, &setup), 0);
}

#include "ImportServiceQuickTest.moc"
