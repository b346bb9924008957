#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The colour drawn near the bottom middle of the item, where the gallery puts nothing over it.
QColor gallerySampleColor(const QImage &image, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() - 10));
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(centre.x() * ratio), int(centre.y() * ratio));
}

} // namespace

// Every shared widget in one window, grabbed in light and dark to PNG files beside the other test
// artefacts ("test-artifacts" in the build folder, or $TAVREL_TEST_ARTIFACTS). The checks read the
// object tree and a sampled colour, never a whole image.
TEST(WidgetGallery, GrabsBothAppearances)
{
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl::fromLocalFile(QDir(QStringLiteral(TAVREL_TEST_DATA_DIR)).absoluteFilePath(QStringLiteral("WidgetGallery.qml"))));
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    const QString folder = qEnvironmentVariableIsEmpty("TAVREL_TEST_ARTIFACTS")
                               ? QDir::current().absoluteFilePath(QStringLiteral("test-artifacts"))
                               : qEnvironmentVariable("TAVREL_TEST_ARTIFACTS");
    ASSERT_TRUE(QDir().mkpath(folder));

    auto *sidebar = window->findChild<QQuickItem *>(QStringLiteral("sidebarSwatch"));
    auto *pill = window->findChild<QQuickItem *>(QStringLiteral("streakPill"));
    auto *tile = window->findChild<QQuickItem *>(QStringLiteral("streakTile"));
    ASSERT_TRUE(sidebar && pill && tile);
    EXPECT_EQ(pill->findChild<QQuickItem *>(QStringLiteral("text"))->property("text").toString(),
              QStringLiteral("12-day streak"));
    EXPECT_TRUE(tile->findChild<QQuickItem *>(QStringLiteral("iconPlate"))->isVisible());

    struct Shot {
        const char *appearance;
        QColor sidebar;
        QColor pill;
    };
    for (const Shot &shot : {Shot{"light", QColor(0xF3, 0xF1, 0xEB), QColor(0x10, 0x26, 0x2E)},
                             Shot{"dark", QColor(0x1C, 0x25, 0x2C), QColor(0xF0, 0xEE, 0xE9)}}) {
        SCOPED_TRACE(shot.appearance);
        QMetaObject::invokeMethod(window, "setAppearance", Q_ARG(QVariant, QString::fromLatin1(shot.appearance)));
        EXPECT_EQ(sidebar->property("color").value<QColor>(), shot.sidebar);
        EXPECT_EQ(pill->property("color").value<QColor>(), shot.pill);
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(gallerySampleColor(image, sidebar).rgb(), shot.sidebar.rgb());
        EXPECT_TRUE(image.save(folder + QStringLiteral("/widget-gallery-") + QString::fromLatin1(shot.appearance)
                               + QStringLiteral(".png")));
    }
    QMetaObject::invokeMethod(window, "setAppearance", Q_ARG(QVariant, QStringLiteral("system")));
}
