// The study plan and session settings sheets in QML over the in-memory container's real view models
// and stores (with refusable stores for the failure paths): their Quick tests offscreen, and their
// screenshots light and dark, saved as test artefacts (test-artefacts/study-sheets/, or under
// $TAVREL_TEST_ARTEFACTS) and checked through their items, never by comparing images.

#include "Review/ReviewSettingsForm.h"
#include "Review/StudyPlanSheetModel.h"

#include "QuickTestFolder.h"
#include "ScreenshotArtefacts.h"
#include "StudyPlanSheetFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrel::testing {

// What the sheets' tests reach from QML: sheet states by deck or folder, over the container's stores
// or the refusable ones, and switches for the stores' refusals.
class StudyPlanSheetQuickSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cellsDeckId READ cellsDeckId CONSTANT)
    Q_PROPERTY(QString looseDeckId READ looseDeckId CONSTANT)
    Q_PROPERTY(QString biologyFolderId READ biologyFolderId CONSTANT)
    Q_PROPERTY(bool refusesPlanWrites READ refusesPlanWrites WRITE setRefusesPlanWrites)
    Q_PROPERTY(bool refusesSettingsWrites READ refusesSettingsWrites WRITE setRefusesSettingsWrites)
    Q_PROPERTY(int planWrites READ planWrites)
    Q_PROPERTY(int settingsSaves READ settingsSaves)
    Q_PROPERTY(QString storedCardOrder READ storedCardOrder)
    Q_PROPERTY(QString storedPreset READ storedPreset)

public:
    explicit StudyPlanSheetQuickSource(StudyPlanSheetFixture &fixture)
        : fixture(fixture), plans(fixture.app()), forms(fixture.settings)
    {
    }

    [[nodiscard]] QString cellsDeckId() const { return fixture.cells.id.toString(QUuid::WithoutBraces); }
    [[nodiscard]] QString looseDeckId() const { return fixture.loose.id.toString(QUuid::WithoutBraces); }
    [[nodiscard]] QString biologyFolderId() const { return fixture.biology.id.toString(QUuid::WithoutBraces); }
    [[nodiscard]] bool refusesPlanWrites() const { return fixture.plans->refuses; }
    void setRefusesPlanWrites(bool refuses) { fixture.plans->refuses = refuses; }
    [[nodiscard]] bool refusesSettingsWrites() const { return fixture.settings->refuses; }
    void setRefusesSettingsWrites(bool refuses) { fixture.settings->refuses = refuses; }
    [[nodiscard]] int planWrites() const { return fixture.plans->writes; }
    [[nodiscard]] int settingsSaves() const { return fixture.settings->saves; }
    [[nodiscard]] QString storedCardOrder() const { return rawValue(fixture.settings->stored.cardOrder); }
    [[nodiscard]] QString storedPreset() const { return rawValue(fixture.settings->stored.preset); }

    // The day `offset` days from the fixed clock's today, as the sheets' date fields name days.
    Q_INVOKABLE QString dayFromToday(int offset) const
    {
        return fixture.app().now().toLocalTime().date().addDays(offset).toString(Qt::ISODate);
    }
    // Through the container's factory, as the window's presenters build them; QML owns the results.
    Q_INVOKABLE tavrel::StudyPlanSheetModel *deckSheet(const QString &deckId) const { return plans.makeDeckSheet(deckId); }
    Q_INVOKABLE tavrel::StudyPlanSheetModel *folderSheet(const QString &folderId, const QString &name) const
    {
        return plans.makeFolderSheet(folderId, name);
    }
    // Over the refusable plan store (every write counted, also through the other sheets' store).
    Q_INVOKABLE tavrel::StudyPlanSheetModel *refusableDeckSheet(const QString &deckId) const
    {
        const auto deck = fixture.app().deckRepository()->deckMetadata(QUuid(deckId));
        return fixture.refusableSheet(StudyPlanTarget::deck(QUuid(deckId), deck ? deck->folderId : std::nullopt))
            .release();
    }
    // A plan on the Biology folder (exam in 20 days), stored directly.
    Q_INVOKABLE void planBiologyFolder() const
    {
        fixture.refusableSheet(StudyPlanTarget::folder(fixture.biology.id))->viewModel()->createPlan(fixture.app().now().addDays(20));
    }
    Q_INVOKABLE void removeAllPlans() const
    {
        for (const DeckStudyPlan &plan : fixture.plans->allPlans())
            fixture.plans->inner->remove(plan.scope);
    }
    // Over the refusable settings store, as the deck page's presenter builds it.
    Q_INVOKABLE tavrel::ReviewSettingsForm *settingsForm() const { return forms.make(nullptr); }
    Q_INVOKABLE void resetSettings() const { fixture.settings->stored = StudySessionSettings::defaultValue(); }

private:
    StudyPlanSheetFixture &fixture;
    StudyPlanSheetFactory plans;
    ReviewSettingsFormFactory forms;
};

class StudyPlanSheetsQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("studySheets"), &source);
    }

public:
    StudyPlanSheetFixture fixture;
    StudyPlanSheetQuickSource source{fixture};
};

} // namespace tavrel::testing

TEST(StudyPlanSheetsQuick, SettingsAndPlanSheetsOverTheRealViewModels)
{
    tavrel::testing::StudyPlanSheetsQuickSetup setup;
    const QByteArray folder =
        QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("StudyPlanSheetsQuick")).toUtf8();
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("StudyPlanSheets", folder, &setup), 0);
}

// Outside the anonymous namespace: the parameterised tests derive from it.
class StudyPlanSheetsScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("studySheets"), &source);
    }
    void TearDown() override
    {
        window.reset();
        // Back to the system appearance for the tests that follow.
        QQmlComponent reset(&engine);
        reset.setData("import QtQuick\nimport Tavrel.Desktop\nQtObject { Component.onCompleted: Theme.appearance = \"system\" }",
                      QUrl(QStringLiteral("qrc:/study-sheet-reset.qml")));
        delete reset.create();
    }

    // A 1100 × 760 window in the test's appearance, with `sheet` presented over a placeholder screen.
    QQuickWindow *show(const QByteArray &sheet)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                          "ApplicationWindow { width: 1100; height: 760; visible: true\n"
                          "  Component.onCompleted: Theme.appearance = \"" + QByteArray(GetParam()) + "\"\n"
                          "  background: AppBackground {}\n" + sheet + "\n}",
                          QUrl(QStringLiteral("qrc:/study-sheet-screenshot.qml")));
        QObject *object = component.create();
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        window.reset(qobject_cast<QQuickWindow *>(object));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(350); // the sheet's opening transition settles
        return window.get();
    }

    void save(const QString &name)
    {
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QDir folder(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("study-sheets")));
        const QString path = folder.filePath(name + u'-' + QString::fromLatin1(GetParam()) + ".png");
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    }

    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        // Sheets live in the window's overlay, below the objects declared in the window.
        return window->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    tavrel::testing::StudyPlanSheetFixture fixture;
    tavrel::testing::StudyPlanSheetQuickSource source{fixture};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(StudyPlanSheetsScreenshots, SessionSettingsSheetInPracticeWithAFailedSave)
{
    fixture.settings->refuses = true;
    ASSERT_TRUE(show("ReviewSettingsSheet { id: sheet; isPresented: true; form: studySheets.settingsForm()\n"
                     "  Component.onCompleted: { form.preset = \"practice\"; form.setCardTypeSelected(\"cloze\", true);"
                     " form.save() } }"));
    const QQuickItem *error = item("persistenceError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    ASSERT_NE(item("repeatSection"), nullptr);
    EXPECT_TRUE(item("repeatSection")->isVisible());
    save(QStringLiteral("review-settings"));
}

TEST_P(StudyPlanSheetsScreenshots, StudyPlanSheetCreateFormAndPlanForm)
{
    ASSERT_TRUE(show("StudyPlanSheet { isPresented: true; model: studySheets.folderSheet(studySheets.biologyFolderId, \"Biology\") }"));
    ASSERT_NE(item("createSection"), nullptr);
    EXPECT_TRUE(item("createSection")->isVisible());
    EXPECT_FALSE(item("planSection")->isVisible());
    save(QStringLiteral("study-plan-create"));
    // The month calendar over the create form: days before today cannot be picked.
    QQuickItem *field = item("draftExamDateField");
    ASSERT_NE(field, nullptr);
    QMetaObject::invokeMethod(field, "openPicker");
    QTest::qWait(250);
    ASSERT_TRUE(field->property("isPickerOpen").toBool());
    QMetaObject::invokeMethod(field, "showMonth", Q_ARG(QVariant, -1));
    QTest::qWait(100);
    save(QStringLiteral("study-plan-date-picker"));

    window.reset();
    ASSERT_TRUE(show("StudyPlanSheet { isPresented: true; model: studySheets.deckSheet(studySheets.cellsDeckId)\n"
                     "  Component.onCompleted: model.createPlan() }"));
    ASSERT_NE(item("planSection"), nullptr);
    EXPECT_TRUE(item("planSection")->isVisible());
    EXPECT_TRUE(item("todaySection")->isVisible());
    EXPECT_TRUE(item("dailyLimitsSection")->isVisible());
    save(QStringLiteral("study-plan"));
}

INSTANTIATE_TEST_SUITE_P(Appearances, StudyPlanSheetsScreenshots, ::testing::Values("light", "dark"));

#include "StudyPlanSheetsQuickTest.moc"
