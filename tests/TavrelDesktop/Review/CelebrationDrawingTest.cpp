// The celebration's painted items: the fireworks frame and the completion mark drawn at fixed
// elapsed times, checked through their geometry and pixels; a frame of each in light and dark is
// also grabbed from a real window and saved under test-artefacts/review/ (or $TAVREL_TEST_ARTEFACTS).

#include "Review/FireworksView.h"
#include "Review/SessionCompletionMark.h"
#include "Theme/ColorTokens.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tavrel::FireworksView;
using tavrel::SessionCompletionMark;
using tavrel::SessionSaluteScript;

// The fixture and the screenshot test build their script from this one seed, so a failure in
// either can be repeated with the same input.
constexpr std::uint64_t celebrationSeed = 0x5eed'cafe'f00dULL;

// The order matters: a shell picks its colour by tintIndex modulo the length of this list. The
// tests that call fireworkDots directly pass 5 to match that length.
QList<QColor> celebrationSparkColours(bool dark)
{
    QList<QColor> colours;
    for (const char *token : {"accent", "warning", "success", "highlight", "accentStrong"})
        colours.append(tavrel::resolveColorToken(QString::fromLatin1(token), dark));
    return colours;
}

// The lookup result is dereferenced directly, so the name must be that of a known token.
QColor celebrationGradientEnd(const char *token, bool dark)
{
    return tavrel::sourceToken(*tavrel::findColorToken(QString::fromLatin1(token))).endColors.resolve(dark);
}

// Calls paint() straight on an image, so neither a window nor the scene graph is needed. The size
// set here stays on the item after the call.
QImage paintedFrame(QQuickPaintedItem &item, QSize size)
{
    item.setSize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with undefined pixels; without this fill the pixel counts
    // and image comparisons would read garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}

// Counts a pixel as soon as its alpha is above 0, so half-transparent ones count too and a result
// of 0 means nothing at all was painted.
int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

class FireworksFrames : public ::testing::Test {
protected:
    SessionSaluteScript script = SessionSaluteScript::make(celebrationSeed);
    QSizeF area{800.0, 600.0};
};

TEST_F(FireworksFrames, AShellRisesFromTheBottomBurstsAtItsCentreAndFadesOut)
{
    ASSERT_FALSE(script.shells.empty());
    const SessionSaluteScript::Shell &shell = script.shells.front();
    const QPointF centre(shell.centre.x() * area.width(), shell.centre.y() * area.height());
    // Puts the shell in a script of its own, which keeps the dots of overlapping shells out of the
    // counts below.
    auto dotsOfThisShell = [&](double elapsed) {
        SessionSaluteScript alone;
        alone.shells = {shell};
        return tavrel::fireworkDots(alone, elapsed, area, 5);
    };

    // The launch moment itself belongs to the rise: nothing 0.01 s earlier, then exactly one dot
    // at launchAt, on the bottom edge at y = 600.
    EXPECT_TRUE(dotsOfThisShell(shell.launchAt - 0.01).empty());
    const auto launch = dotsOfThisShell(shell.launchAt);
    ASSERT_EQ(launch.size(), 1u);
    EXPECT_TRUE(launch.front().isRising);
    EXPECT_DOUBLE_EQ(launch.front().centre.y(), area.height());
    const auto rising = dotsOfThisShell(shell.launchAt + SessionSaluteScript::riseSeconds / 2.0);
    ASSERT_EQ(rising.size(), 1u);
    EXPECT_DOUBLE_EQ(rising.front().centre.x(), centre.x());
    // y grows downwards, so a dot still climbing has a y between that of the burst point and 600.
    EXPECT_GT(rising.front().centre.y(), centre.y());
    EXPECT_LT(rising.front().centre.y(), area.height());

    const auto burst = dotsOfThisShell(shell.burstAt());
    ASSERT_EQ(burst.size(), shell.sparks.size());
    for (const tavrel::FireworkDot &dot : burst) {
        EXPECT_FALSE(dot.isRising);
        EXPECT_NEAR(dot.centre.x(), centre.x(), 1e-9);
        EXPECT_NEAR(dot.centre.y(), centre.y(), 1e-9);
        EXPECT_DOUBLE_EQ(dot.opacity, 1.0);
        // The tint wraps around the colour count: with 5 colours a tintIndex of 7 would give 2.
        EXPECT_EQ(dot.colourIndex, shell.tintIndex % 5);
    }

    // Halfway through the fade every spark has flown out along its own angle and is half transparent.
    const auto fading = dotsOfThisShell(shell.burstAt() + shell.fadeSeconds / 2.0);
    ASSERT_EQ(fading.size(), shell.sparks.size());
    const double shortSide = std::min(area.width(), area.height());
    for (std::size_t index = 0; index < fading.size(); ++index) {
        const SessionSaluteScript::Spark &spark = shell.sparks[index];
        // Measured against the first spark rather than the burst point, so a displacement shared
        // by the whole shell cancels out and only the outward flight is compared.
        const QPointF offset = fading[index].centre - fading.front().centre;
        // Halfway through the fade a spark has covered 0.75 of its distance, not 0.5, which fits 1
        // - (1 - 0.5)². With a distance of 0.2 that is 0.2 * 600 * 0.75 = 90 along its angle.
        const QPointF expected = QPointF(std::cos(spark.angle), std::sin(spark.angle)) * spark.distance * shortSide * 0.75
                                 - QPointF(std::cos(shell.sparks.front().angle), std::sin(shell.sparks.front().angle))
                                       * shell.sparks.front().distance * shortSide * 0.75;
        EXPECT_NEAR(offset.x(), expected.x(), 1e-6);
        EXPECT_NEAR(offset.y(), expected.y(), 1e-6);
        EXPECT_DOUBLE_EQ(fading[index].opacity, 0.5);
    }
    // The end is exclusive: exactly at endsAt() the sparks are gone, not merely fully faded.
    EXPECT_TRUE(dotsOfThisShell(shell.endsAt()).empty());
}

TEST_F(FireworksFrames, TheWholeSaluteIsOverAtItsDurationAndFramesRepeatExactly)
{
    EXPECT_TRUE(tavrel::fireworkDots(script, script.duration(), area, 5).empty());
    EXPECT_FALSE(tavrel::fireworkDots(script, script.burstTimes().front() + 0.1, area, 5).empty());

    FireworksView view;
    view.setScript(script);
    view.setSparkColors(celebrationSparkColours(false));
    const QSize size(400, 300);
    view.setElapsed(script.burstTimes().front() + 0.2);
    const QImage first = paintedFrame(view, size);
    EXPECT_GT(opaquePixels(first), 0);
    // Jumping past the end and back shows that a frame depends on the elapsed time alone, not on
    // what was painted before it.
    view.setElapsed(script.duration() + 1.0);
    EXPECT_EQ(opaquePixels(paintedFrame(view, size)), 0);
    view.setElapsed(script.burstTimes().front() + 0.2);
    EXPECT_EQ(paintedFrame(view, size), first);
}

TEST_F(FireworksFrames, ASparkIsDrawnInItsShellsColourAndNothingWithoutAScript)
{
    const SessionSaluteScript::Shell &shell = script.shells.front();
    const QList<QColor> colours = celebrationSparkColours(false);
    SessionSaluteScript alone;
    alone.shells = {shell};
    FireworksView view;
    view.setScriptValue(QVariant::fromValue(alone));
    view.setSparkColors(colours);
    view.setElapsed(shell.burstAt()); // every spark on the burst point, fully opaque
    const QImage frame = paintedFrame(view, area.toSize());
    // The int conversion picks the pixel holding the burst point, where the sparks still lie on
    // top of one another.
    const QPoint centre(int(shell.centre.x() * area.width()), int(shell.centre.y() * area.height()));
    const QColor drawn = frame.pixelColor(centre);
    const QColor expected = colours.at(shell.tintIndex % colours.size());
    EXPECT_NEAR(drawn.red(), expected.red(), 2);
    EXPECT_NEAR(drawn.green(), expected.green(), 2);
    EXPECT_NEAR(drawn.blue(), expected.blue(), 2);

    // A variant holding something other than a script clears the earlier one. The colours and the
    // elapsed time stay set, so the blank frame comes from the missing script.
    view.setScriptValue(QVariant(QStringLiteral("no script")));
    EXPECT_FALSE(view.scriptValue().isValid());
    EXPECT_EQ(opaquePixels(paintedFrame(view, area.toSize())), 0);
}

class CompletionMarkFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        mark.setFillTop(QColor(QStringLiteral("#279C62")));
        mark.setFillBottom(QColor(QStringLiteral("#28A144")));
        mark.setGlow(QColor(QStringLiteral("#35C95A")));
    }

    // Paints at the mark's implicit size, so pixel coordinates in the tests equal the mark's own
    // units.
    QImage frameAt(double elapsed)
    {
        mark.setElapsed(elapsed);
        return paintedFrame(mark, QSize(190, 190));
    }

    SessionCompletionMark mark;
};

TEST_F(CompletionMarkFrames, ItIs190PointsSquareAndLitOnlyWhenAsked)
{
    EXPECT_EQ(mark.implicitWidth(), 190.0);
    EXPECT_EQ(mark.implicitHeight(), 190.0);
    // A point inside the disc away from the check.
    const QPoint inDisc(95, 48);
    EXPECT_EQ(qAlpha(frameAt(0.0).pixel(inDisc)), 0);
    mark.setLit(true);
    const QColor lit = frameAt(0.0).pixelColor(inDisc);
    EXPECT_EQ(lit.alpha(), 255);
    // The fills have green 0x9C = 156 and 0xA1 = 161. The accepted range of 148 to 164 holds both,
    // so the check does not hang on where the point falls in the gradient.
    EXPECT_NEAR(lit.green(), 0x9C, 8);
    // The check is white on the disc.
    EXPECT_EQ(frameAt(0.0).pixelColor(QPoint(86, 117)), QColor(Qt::white));
}

TEST_F(CompletionMarkFrames, OnlyAFlickeringFlameChangesOverTime)
{
    mark.setLit(true);
    EXPECT_EQ(frameAt(0.1), frameAt(0.7)); // the check never moves
    // Being a flame is not enough: until flickering is turned on, two different times still give
    // the same picture.
    mark.setKind(SessionCompletionMark::Kind::Flame);
    EXPECT_EQ(frameAt(0.1), frameAt(0.7));
    mark.setFlickering(true);
    const QImage early = frameAt(0.1);
    EXPECT_NE(early, frameAt(0.7));
    EXPECT_EQ(early, frameAt(0.1));
    EXPECT_EQ(tavrel::flameFlicker(false, 0.7), tavrel::FlameFlicker{});
    // Over three seconds the width must stay within 0.95 to 1.05 and the height within 0.89 to
    // 1.11 of the resting flame.
    for (double t = 0.0; t < 3.0; t += 0.05) {
        const tavrel::FlameFlicker sway = tavrel::flameFlicker(true, t);
        EXPECT_NEAR(sway.scaleX, 1.0, 0.05);
        EXPECT_NEAR(sway.scaleY, 1.0, 0.11);
    }
}

// mkpath creates missing parents and accepts a directory that already exists, so repeated runs
// work. Without the variable the path depends on the process's working directory.
QString celebrationShotDirectory()
{
    const QString root = qEnvironmentVariableIsSet("TAVREL_TEST_ARTEFACTS")
                             ? qEnvironmentVariable("TAVREL_TEST_ARTEFACTS")
                             : QDir::current().filePath(QStringLiteral("test-artefacts"));
    const QString directory = QDir(root).filePath(QStringLiteral("review"));
    QDir().mkpath(directory);
    return directory;
}

TEST(CelebrationScreenshots, FireworksAndMarksInLightAndDark)
{
    const SessionSaluteScript script = SessionSaluteScript::make(celebrationSeed);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // A new window for each appearance. The items below are parented to its contentItem and go
        // with it at the end of the pass, so they must not be deleted by hand.
        QQuickWindow window;
        window.setColor(tavrel::resolveColorToken(QStringLiteral("background"), dark));
        window.resize(720, 480);
        auto *fireworks = new FireworksView(window.contentItem());
        fireworks->setSize(QSizeF(720, 480));
        fireworks->setScript(script);
        fireworks->setSparkColors(celebrationSparkColours(dark));
        fireworks->setElapsed(script.burstTimes().front() + 0.35);
        auto *check = new SessionCompletionMark(window.contentItem());
        // The marks span x 140 to 330 and 390 to 580 in a window 720 wide, which leaves 140 on
        // either side and 60 between them.
        check->setPosition(QPointF(140, 145));
        check->setSize(QSizeF(190, 190));
        check->setFillTop(tavrel::resolveColorToken(QStringLiteral("successGradient"), dark));
        check->setFillBottom(celebrationGradientEnd("successGradient", dark));
        check->setGlow(tavrel::resolveColorToken(QStringLiteral("success"), dark));
        check->setLit(true);
        auto *flame = new SessionCompletionMark(window.contentItem());
        flame->setPosition(QPointF(390, 145));
        flame->setSize(QSizeF(190, 190));
        flame->setKind(SessionCompletionMark::Kind::Flame);
        flame->setFillTop(tavrel::resolveColorToken(QStringLiteral("streakGradient"), dark));
        flame->setFillBottom(celebrationGradientEnd("streakGradient", dark));
        flame->setGlow(tavrel::resolveColorToken(QStringLiteral("streak"), dark));
        flame->setLit(true);
        flame->setFlickering(true);
        flame->setElapsed(0.4);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        const QImage shot = window.grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString path = QDir(celebrationShotDirectory())
                                 .filePath(dark ? QStringLiteral("celebration-dark.png") : QStringLiteral("celebration-light.png"));
        EXPECT_TRUE(shot.save(path));
        // The check's disc centre shows its gradient, not the window behind it.
        const double scale = shot.width() / 720.0;
        const QColor disc = shot.pixelColor(QPoint(int((140 + 95) * scale), int((145 + 48) * scale)));
        EXPECT_NE(disc.rgb(), window.color().rgb());
    }
}

} // namespace
