// The full note inspector in a real window, light and dark, saved as PNG test artefacts
// (test-artefacts/notes/, or under $TAVREL_TEST_ARTEFACTS) and checked through its items' geometry
// and colours, never by comparing images.

#include "Theme/Theme.h"

#include "NoteSidePanelFixture.h"
#include "QuickItemLookup.h"
#include "ScreenshotArtefacts.h"
#include "WebEnginePageFixture.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

// Outside the anonymous namespace: the parameterised tests derive from it.
class NoteSidePanelScreenshots : public ::testing::TestWithParam<const char *>,
                                 public tavrel::testing::NoteSidePanelFixture {
protected:
    // The test parameter, "light" or "dark", serves as theme appearance, as file name suffix and
    // as key into the colour pairs.
    void SetUp() override
    {
        appearance = QString::fromLatin1(GetParam());
        engine.addImportPath(QStringLiteral("qrc:/"));
    }
    void TearDown() override
    {
        // The window's items use the session and cards held in note, so the window is destroyed
        // first, and settle() runs afterwards.
        window.reset();
        settle();
    }

    // Opens the note and builds a window around the panel from inline QML. Returns null, with a
    // test failure recorded, if the QML can't be created. Callers wrap it in ASSERT_TRUE to stop
    // there.
    QQuickWindow *show(const QUuid &noteID, int width, int height)
    {
        // Kept in a member because the context properties below are plain pointers: session and
        // cards have to outlive this call.
        note = open(noteID);
        QQmlContext *context = engine.rootContext();
        // Both names have to be set before create(), as the panel's bindings look them up while it
        // is being built.
        context->setContextProperty(QStringLiteral("inspectorSession"), note.session.get());
        context->setContextProperty(QStringLiteral("inspectorCards"), note.cards.get());
        QQmlComponent component(&engine);
        // The window's theme property hands the Theme object to C++, where token() reads it. Each
        // arg() call fills the lowest numbered placeholder left, so the order width, height,
        // appearance matters.
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                                         "ApplicationWindow { width: %1; height: %2; visible: true; property var theme: Theme\n"
                                         "  Component.onCompleted: Theme.appearance = \"%3\"\n"
                                         "  background: AppBackground {}\n"
                                         "  NoteSidePanel { objectName: \"inspector\"; width: 300; anchors.right: parent.right;\n"
                                         "    anchors.top: parent.top; anchors.bottom: parent.bottom;\n"
                                         "    session: inspectorSession; cards: inspectorCards }\n}")
                              .arg(width)
                              .arg(height)
                              .arg(appearance)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/note-inspector-screenshot.qml")));
        QObject *object = component.create();
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // The window is the root object and has no other owner here, so the unique_ptr takes it
        // over.
        window.reset(qobject_cast<QQuickWindow *>(object));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window.get();
    }
    // Gives null for a name not found, which ABusyNoteFillsTheInspectorDownToItsEdge relies on to
    // show that a row was never created.
    QQuickItem *item(const char *name) const
    {
        return tavrel::testing_support::findQuickItemNamed(window->contentItem(), QString::fromLatin1(name));
    }
    void save(const char *screen)
    {
        // Lets pending layout and painting happen before the grab. Checks that follow a save()
        // also profit, since items made by a property change exist by then.
        tavrel::testing_support::runEventsFor(300);
        const QImage image = window->grabWindow();
        // A fatal assertion leaves just this function, so the calling test goes on with its
        // geometry checks.
        ASSERT_FALSE(image.isNull());
        // The appearance in the name keeps the two runs apart: "inspector-full" becomes
        // inspector-full-light.png and inspector-full-dark.png.
        const QString path = QDir(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("notes")))
                                 .filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
    // Looks up the colour the theme defines for the current appearance, so tests compare against
    // the theme instead of fixed values. An invalid colour comes back if the theme can't be
    // reached.
    QColor token(const char *name) const
    {
        auto *theme = qobject_cast<tavrel::Theme *>(window->property("theme").value<QObject *>());
        if (!theme)
            return {};
        const QVariantMap pair = theme->colorPair(QString::fromLatin1(name));
        return pair.value(appearance == QLatin1String("dark") ? QStringLiteral("dark") : QStringLiteral("light")).value<QColor>();
    }

    QString appearance;
    QQmlEngine engine;
    OpenNote note;
    // Declared after engine and note so that it is destroyed before both, even if TearDown() has
    // not reset it.
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(NoteSidePanelScreenshots, TheFullInspectorOfANoteWithEverything)
{
    // The window is exactly as wide as the panel, so scene x positions equal positions inside the
    // panel.
    ASSERT_TRUE(show(storeAlgebra(true), 300, 1180));
    save("inspector-full");

    QQuickItem *inspector = item("inspector");
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->width(), 300);
    // The six sections in order, each below the one before.
    qreal previous = -1;
    for (const char *section : {"studySection", "propertiesSection", "tagsSection", "outlineSection", "linksSection",
                                "backlinksSection"}) {
        // Names the section in any failure from this round of the loop.
        SCOPED_TRACE(section);
        QQuickItem *shown = item(section);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        // Scene coordinates make the tops comparable whatever parent each section has. Starting
        // from -1 lets the first section sit at 0.
        const qreal top = shown->mapToScene(QPointF()).y();
        EXPECT_GT(top, previous);
        previous = top;
    }
    EXPECT_EQ(item("linkRow_1")->property("isBroken").toBool(), true);
    EXPECT_EQ(item("masteredFigure")->findChild<QQuickItem *>(QStringLiteral("figureValue"))->property("color").value<QColor>(),
              token("success"));
    // The four figures share the row equally.
    const qreal cardsX = item("cardsFigure")->x();
    const qreal masteredX = item("masteredFigure")->x();
    // Equal steps from cards to mastered and from mastered to due show equal columns, and the next
    // line checks that the last figure ends at the row's right edge. Half a pixel is allowed for
    // rounding.
    EXPECT_NEAR(item("dueFigure")->x() - masteredX, masteredX - cardsX, 0.5);
    EXPECT_NEAR(item("weakFigure")->x() + item("weakFigure")->width(), item("studyFigures")->width(), 0.5);
    // Chips end inside the column's content width.
    QQuickItem *chips = item("tagChips");
    ASSERT_NE(chips, nullptr);
    // The right edge of the chips is mapped to the scene and may reach 284 at most.
    EXPECT_LE(chips->mapToScene(QPointF(chips->width(), 0)).x(), 300 - 16);

    // Editing is switched on by property, not by a click. The save() that follows runs events
    // before the course field is looked up.
    inspector->setProperty("isEditingProperties", true);
    save("inspector-editing");
    QQuickItem *course = item("note_course_field");
    ASSERT_NE(course, nullptr);
    EXPECT_EQ(course->property("text").toString(), QStringLiteral("Linear algebra"));
}

TEST_P(NoteSidePanelScreenshots, AnEmptyNoteShowsItsHints)
{
    // A note made from a title alone, which leaves study, properties and backlinks with nothing to
    // show but their hints.
    ASSERT_TRUE(show(storeNote(QStringLiteral("Cells")), 300, 620));
    save("inspector-empty");
    EXPECT_TRUE(item("studyHint")->isVisible());
    EXPECT_TRUE(item("propertiesHint")->isVisible());
    EXPECT_TRUE(item("backlinksHint")->isVisible());
}

// A busy note at the window's default height: the outline runs past the bottom edge, so only the
// rows in view are drawn.
TEST_P(NoteSidePanelScreenshots, ABusyNoteFillsTheInspectorDownToItsEdge)
{
    ASSERT_TRUE(show(storeSectionedNote(50, 30, 200), 300, 760));
    save("inspector-busy");

    // Tag chips are all expected to exist, even the one numbered 29, unlike the outline rows
    // checked below.
    EXPECT_NE(item("tagChip_tag 29"), nullptr);
    QQuickItem *firstRow = item("outlineRow_0");
    ASSERT_NE(firstRow, nullptr);
    // The first outline row has to begin above the bottom edge at 760, otherwise the missing last
    // row would prove nothing.
    EXPECT_LT(firstRow->mapToScene(QPointF()).y(), 760);
    // Rows count from 0, so this is the fiftieth. Null means it was not created at all, not merely
    // hidden.
    EXPECT_EQ(item("outlineRow_49"), nullptr);
}

// Runs each test above once per appearance.
INSTANTIATE_TEST_SUITE_P(Appearances, NoteSidePanelScreenshots, ::testing::Values("light", "dark"));
