// The note inspector alone, driven from QML over the real editor session and cards view model on
// the in-memory stores (the editor page stood in for by a recording bridge).

#include "Foundation/Uuid.h"

#include "NoteSidePanelFixture.h"
#include "QuickTestFolder.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Runs the QML test folder "sidepanelquick" against a note session and cards view model that live
// in C++. QML reaches this object as the context property inspectorHarness, calls open() with a
// scenario name, and receives the new session, cards and noteId through the opened signal. User
// actions then go from the panel into the session, and the stored… methods read the result back
// from the fixture's note store, while revealedBlocks reads what the bridge recorded. A scenario
// has to be opened before the other invokable methods are called, since they dereference the open
// note or the fixture.
class NoteSidePanelQuickSetup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *session READ session NOTIFY opened)
    Q_PROPERTY(QObject *cards READ cards NOTIFY opened)
    Q_PROPERTY(QString noteId READ noteId NOTIFY opened)

public:
    // Null until the first open(), so QML bindings have to cope with a missing session and missing
    // cards.
    [[nodiscard]] QObject *session() const { return note ? note->session.get() : nullptr; }
    [[nodiscard]] QObject *cards() const { return note ? note->cards.get() : nullptr; }
    [[nodiscard]] QString noteId() const { return noteID.toString(QUuid::WithoutBraces); }

    // A library anew with one note open: "algebra" (tags, cards, outline, links, no backlinks and
    // no properties), "full" (the same with properties and backlinks), "long" (80 headings, each over
    // a paragraph with a link) or "empty" (a bare note).
    Q_INVOKABLE void open(const QString &scenario)
    {
        // The open note goes before the fixture that made it is replaced. emplace() then builds
        // new stores, so no tag or course saved by an earlier test is left over.
        note.reset();
        fixture.emplace();
        if (scenario == QLatin1String("empty")) {
            noteID = fixture->storeNote(QStringLiteral("Cells"));
        } else if (scenario == QLatin1String("long")) {
            // The loop appends two blocks a round, so 80 sections give 160 blocks.
            QList<tavrel::CardBlock> blocks;
            for (int section = 1; section <= 80; ++section) {
                blocks.append(tavrel::testing::headingBlock(QUuid::createUuid(), 2, QStringLiteral("Section %1").arg(section)));
                blocks.append(tavrel::testing::paragraphBlock(QUuid::createUuid(),
                                                              QStringLiteral("See [[Topic %1]].").arg(section)));
            }
            noteID = fixture->storeNote(QStringLiteral("Long"), blocks);
        } else
            noteID = fixture->storeAlgebra(scenario == QLatin1String("full"));
        note = fixture->open(noteID);
        // Emitted last, once note and noteID both belong to the new scenario, because all three
        // properties are read again on this signal.
        emit opened();
    }
    Q_INVOKABLE void makeEditorReady()
    {
        // Clearing after the ready report drops whatever was sent up to then, so revealedBlocks()
        // lists just what the test itself caused.
        note->bridge->reportReady();
        note->bridge->commands.clear();
    }
    // The values of the revealBlock commands the page was sent.
    Q_INVOKABLE QStringList revealedBlocks() const
    {
        QStringList ids;
        for (const tavrel::EditorCommand &command : note->bridge->commands)
            if (command.command == tavrel::EditorCommandName::revealBlock && command.value)
                ids.append(command.value->stringValue().value_or(QString()));
        return ids;
    }
    Q_INVOKABLE QString headingId(const QString &title) const
    {
        // The first section with this title wins, and an unknown title gives an empty string.
        for (const tavrel::StudyNoteSection &section : note->session->outlineSections())
            if (section.title == title)
                return tavrel::uuidUpperText(section.id);
        return {};
    }
    Q_INVOKABLE QStringList storedTags() const
    {
        QStringList names;
        // Read from the store rather than the session, so a test sees what was really saved.
        const std::optional<tavrel::StudyNote> stored = fixture->notes->note(noteID);
        for (const tavrel::StudyNoteTag &tag : stored->tags)
            names.append(tag.name);
        return names;
    }
    Q_INVOKABLE QString storedCourse() const
    {
        return fixture->notes->note(noteID)->properties.course.value_or(QString());
    }
    Q_INVOKABLE QString storedStatus() const
    {
        return tavrel::rawValue(fixture->notes->note(noteID)->properties.status);
    }
    Q_INVOKABLE QString noteTitle(const QString &id) const
    {
        const std::optional<tavrel::StudyNoteDocument> document = fixture->notes->document(QUuid(id));
        return document ? document->title() : QString();
    }

signals:
    void opened();

public slots:
    // Qt Quick Test calls this slot by name before it loads the test files, which is why the
    // context property is already there for them.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("inspectorHarness"), this);
    }
    void cleanupTestCase()
    {
        note.reset();
        fixture.reset();
    }

private:
    // Members are destroyed in reverse order, so note goes before the fixture it was opened from.
    // cleanupTestCase() keeps the same order.
    std::optional<tavrel::testing::NoteSidePanelFixture> fixture;
    std::optional<tavrel::testing::NoteSidePanelFixture::OpenNote> note;
    QUuid noteID;
};

} // namespace

TEST(NoteSidePanelQuick, SectionsTagsOutlineLinksAndPropertiesEditor)
{
    NoteSidePanelQuickSetup setup;
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("NoteSidePanel", tavrel::testing::quickFolderBeside(__FILE__, QStringLiteral("sidepanelquick")), &setup),
              0);
}

#include "NoteSidePanelQuickTest.moc"
