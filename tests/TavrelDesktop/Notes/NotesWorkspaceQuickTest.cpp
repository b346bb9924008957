// The notes workspace driven from Qt Quick tests over the real notes list view model on the
// in-memory note store: the list column, the tabs, the page area, deletion and the keyboard.

#include "QuickTestFolder.h"

#include "NotesWorkspaceFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <memory>

namespace tavrel::testing {

// What the Quick tests change behind the workspace, as `notesFixture`. Each workspace it makes is a
// new one over the same store, as each showing of the section is.
class NotesQuickFixture : public QObject {
    Q_OBJECT

public:
    // QML owns it.
    Q_INVOKABLE tavrel::NoteWorkspaceController *makeWorkspace()
    {
        NoteWorkspaceController *workspace = store.makeWorkspace();
        QQmlEngine::setObjectOwnership(workspace, QQmlEngine::JavaScriptOwnership);
        return workspace;
    }
    Q_INVOKABLE void clear() { store.clear(); }
    Q_INVOKABLE QString storeNote(const QString &title, int minutesAgo, const QString &folderName)
    {
        return store.storeNote(title, minutesAgo, folderName).toString(QUuid::WithoutBraces);
    }
    Q_INVOKABLE void markUnloadable(const QString &id) { store.unloadable.insert(QUuid::fromString(id)); }
    Q_INVOKABLE void failWrites(bool fail)
    {
        store.repository->setWriteFailure(
            fail ? std::optional(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed)) : std::nullopt);
    }
    Q_INVOKABLE bool isStored(const QString &id) const
    {
        return store.repository->note(QUuid::fromString(id)).has_value();
    }

    NotesWorkspaceStore store;
};

class NotesQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("notesFixture"), &fixture);
    }

public:
    NotesQuickFixture fixture;
};

} // namespace tavrel::testing

TEST(NotesWorkspaceQuick, NavigatorTabsPageAlertAndKeyboard)
{
    tavrel::testing::NotesQuickSetup setup;
    // A folder of its own: the note page's Quick tests, in "quick" beside this file, need another setup.
    const QByteArray folder = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("workspacequick")).toUtf8();
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("NotesWorkspace", folder, &setup), 0);
}

#include "NotesWorkspaceQuickTest.moc"
