// A card side drawn by the real reader page inside a scrolling column, as the detail pane and the
// preview lay it out: the mouse wheel over the page scrolls the column, since the page itself is as
// tall as its content and has nothing to scroll.

#include "Deck/ReaderWheelRelay.h"
#include "Editor/EditorWebFactories.h"
#include "Editor/RichCardReaderHost.h"

#include "WebEnginePageFixture.h"

#include <QJsonDocument>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrel {
namespace {

using testing_support::runEventsUntil;

// Builds one card side as the JSON the reader takes, with the given number of identical one-line
// paragraphs, and converts it to a variant map that can be assigned to the QML property.
QVariantMap deckReaderWheelSide(int paragraphs)
{
    nlohmann::json blocks = nlohmann::json::array();
    for (int index = 0; index < paragraphs; ++index) {
        // The index fills the last two digits, so paragraph 7 ends in 5E07. The remainder keeps
        // the ID at its full length, which means IDs repeat from 100 paragraphs on.
        const std::string id =
            QStringLiteral("7A1B1C52-3D4E-4A55-9E2B-1A2B3C4D5E%1").arg(index % 100, 2, 10, QLatin1Char('0')).toStdString();
        const nlohmann::json run = {{"type", "span"}, {"text", "A line of the side"}, {"marks", nlohmann::json::array()}};
        blocks.push_back({{"id", id},
                          {"type", "paragraph"},
                          {"payload",
                           {{"text", {{"runs", nlohmann::json::array({run})}}},
                            {"style", {{"alignment", "leading"}, {"indentationLevel", 0}}}}}});
    }
    const nlohmann::json side = {{"blocks", blocks}};
    return QJsonDocument::fromJson(QByteArray::fromStdString(side.dump())).object().toVariantMap();
}

// One notch of a classic wheel, downwards, at a point of the window.
void deckReaderWheelNotch(QQuickWindow &window, const QPointF &at)
{
    // Qt counts 120 angle units per notch, negative for downwards. The pixel delta stays empty and
    // there is no scroll phase, as with a plain mouse.
    QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized, QPointingDevice::primaryPointingDevice());
    // The event goes to the window, not to an item, so Qt Quick itself picks the receiver under
    // the point. Delivery is synchronous, so a local event is enough.
    QCoreApplication::sendEvent(&window, &event);
}

TEST(DeckSideReaderWheel, TheWheelOverAReaderPageScrollsTheColumnAroundIt)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The host is declared before the QML object that will refer to it and is therefore destroyed
    // after it. This side has no images, so the image callback returns nothing.
    const auto host = webEngineReaderHostFactory(engine)([](const QUuid &) { return std::optional<QByteArray>(); });
    QQmlComponent component(&engine);
    // The 900-point item below the reader makes the column taller than the 300-point window;
    // without it there would be nothing to scroll.
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Tavrel.Desktop
ScrollView {
    id: scroll
    property alias reader: reader
    readonly property real contentY: contentItem.contentY
    Column {
        width: scroll.availableWidth
        DeckSideReader { id: reader; objectName: "reader"; width: parent.width }
        Item { width: 1; height: 900 }
    }
}
)",
                      QUrl(QStringLiteral("qrc:/deck-reader-wheel.qml")));
    std::unique_ptr<QObject> made(component.create());
    ASSERT_NE(made, nullptr) << component.errorString().toStdString();
    auto *scroll = qobject_cast<QQuickItem *>(made.get());
    auto *reader = scroll->property("reader").value<QQuickItem *>();
    ASSERT_NE(reader, nullptr);
    reader->setProperty("host", QVariant::fromValue<QObject *>(host.get()));
    reader->setProperty("side", deckReaderWheelSide(6));
    auto window = testing_support::windowShowing(scroll, 400, 300);
    auto *webView = qobject_cast<QQuickItem *>(host->webView());
    ASSERT_NE(webView, nullptr);
    // Waits for real content: a page higher than 60 points also guarantees that the point 30
    // points below its top lies on it.
    ASSERT_TRUE(runEventsUntil([&] { return webView->height() > 60 && webView->isVisible(); }))
        << "the side was never rendered";
    testing_support::runEventsFor(300);

    // Below the page the column scrolls as ever.
    const QPointF belowPage = webView->mapToScene(QPointF(webView->width() / 2, webView->height() + 40));
    // A point outside the 300-point window would not land on the column, so the layout is checked
    // before the wheel is sent.
    ASSERT_LT(belowPage.y(), 300);
    deckReaderWheelNotch(*window, belowPage);
    ASSERT_TRUE(runEventsUntil([&] { return scroll->property("contentY").toDouble() > 0; }, 5000));
    QQuickItem *flickable = scroll->property("contentItem").value<QQuickItem *>();
    // The column may still be moving after the first notch. Resetting contentY before it rests
    // could let leftover motion raise it again, and the check over the page would pass without the
    // page's wheel doing anything.
    ASSERT_TRUE(runEventsUntil([&] { return !flickable->property("moving").toBool(); }, 5000));
    flickable->setProperty("contentY", 0);

    const QPointF overPage = webView->mapToScene(QPointF(webView->width() / 2, 30));
    ASSERT_LT(overPage.y(), 300);
    for (int notch = 0; notch < 3; ++notch)
        deckReaderWheelNotch(*window, overPage);
    // Only contentY above 0 is asked for, not a distance, because the scrolling is animated.
    EXPECT_TRUE(runEventsUntil([&] { return scroll->property("contentY").toDouble() > 0; }, 5000))
        << "the page kept the wheel";
}

TEST(DeckSideReaderWheel, OneEventMovesTheOffsetWithinTheContent)
{
    struct Case {
        const char *name;
        double contentY;
        QPoint angle;
        // An empty pixel delta leaves the angle to decide; otherwise the pixels are used alone.
        QPoint pixel;
        double expected;
    };
    // 1000 points of content in a 300-point view, 10-point margins: the offset runs from -10 to 710.
    const Case cases[] = {
        {"a notch down, three lines", 100, {0, -120}, {}, 160},
        {"a notch up", 100, {0, 120}, {}, 40},
        {"precise pixels win over the angle", 100, {0, -120}, {0, -7}, 107},
        {"stops at the top margin", 0, {0, 240}, {}, -10},
        {"stops at the bottom", 700, {0, -240}, {}, 710},
        {"sideways only", 100, {120, 0}, {}, 100},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // With 3 lines per notch a notch moves 60 points: 100 + 60 = 160 downwards and 100 − 60 =
        // 40 upwards. Seven pixels give 107. Two notches from 700 would reach 820 and stop at 1000
        // − 300 + 10 = 710; two upwards from 0 stop at −10.
        EXPECT_DOUBLE_EQ(ReaderWheelRelay::scrolledContentY(testCase.contentY, 0, 1000, 300, 10, 10, testCase.angle,
                                                            testCase.pixel, 3),
                         testCase.expected);
    }
    // Content shorter than the view does not scroll.
    EXPECT_DOUBLE_EQ(ReaderWheelRelay::scrolledContentY(0, 0, 200, 300, 0, 0, {0, -120}, {}, 3), 0);
}

} // namespace
} // namespace tavrel
