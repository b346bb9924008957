// Runs the view models' Quick tests (the tst_*.qml files beside this one), one QML file per case, with
// the fixture as the context property "fixture".

#include "ViewModelsQuickFixture.h"
#include "ViewModels/ViewModelsQmlModule.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

namespace tavrel {

// Qt Quick Test finds the slot below by its name through the meta-object, so it has to stay an
// invokable slot with this name and signature.
class ViewModelsQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &fixture);
    }

public:
    // Held by value, so it lives as long as the setup object. The QML context keeps just a pointer
    // to it and takes no ownership.
    ViewModelsQuickFixture fixture;
};

static int runViewModelsQuickTest(const char *file)
{
    useViewModelsQmlModule();
    ViewModelsQuickSetup setup;
    // argv needs writable char pointers, so the strings sit in named arrays that last until the
    // run returns. argc is 3 because the closing null is not counted.
    QByteArray program("tavrel_view_models_quick_tests");
    QByteArray inputFlag("-input");
    QByteArray input = QByteArray(TAVREL_VIEW_MODELS_QUICK_TEST_DIR "/") + file;
    char *argv[] = {program.data(), inputFlag.data(), input.data(), nullptr};
    int argc = 3;
    return quick_test_main_with_setup(argc, argv, "ViewModels", TAVREL_VIEW_MODELS_QUICK_TEST_DIR, &setup);
}

} // namespace tavrel

TEST(ViewModelsQuick, StudySession)
{
    EXPECT_EQ(tavrel::runViewModelsQuickTest("tst_StudySession.qml"), 0);
}

TEST(ViewModelsQuick, Pomodoro)
{
    EXPECT_EQ(tavrel::runViewModelsQuickTest("tst_Pomodoro.qml"), 0);
}

TEST(ViewModelsQuick, Profile)
{
    EXPECT_EQ(tavrel::runViewModelsQuickTest("tst_Profile.qml"), 0);
}

#include "ViewModelsQuickTest.moc"
