#include "Editor/EditorWebFactories.h"
#include "Editor/RichCardReaderHost.h"

#include "WebEnginePageFixture.h"

#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


namespace tavrel {
namespace {

using testing_support::runEventsUntil;

const char *const readerTestImageID = "A0A0A0A0-1111-4222-8333-444455556666";

// Paragraphs of one line each, then one image.
QVariantMap readerTestSide(int paragraphs)
{
    nlohmann::json blocks = nlohmann::json::array();
    for (int index = 0; index < paragraphs; ++index) {
        const std::string id = QStringLiteral("6F1B1C52-3D4E-4A55-9E2B-1A2B3C4D5E%1").arg(index % 100, 2, 10, QLatin1Char('0')).toStdString();
        const nlohmann::json run = {{"type", "span"}, {"text", "Line of the card side"}, {"marks", nlohmann::json::array()}};
        blocks.push_back({{"id", id},
                          {"type", "paragraph"},
                          {"payload",
                           {{"text", {{"runs", nlohmann::json::array({run})}}},
                            {"style", {{"alignment", "leading"}, {"indentationLevel", 0}}}}}});
    }
    blocks.push_back({{"id", "6F1B1C52-3D4E-4A55-9E2B-1A2B3C4D5EFF"},
                      {"type", "image"},
                      {"payload", {{"attachmentID", readerTestImageID}, {"alignment", "leading"}, {"caption", "Cell"}}}});
    const nlohmann::json side = {{"blocks", blocks}};
    return QJsonDocument::fromJson(QByteArray::fromStdString(side.dump())).object().toVariantMap();
}

TEST(WebEngineCardReader, TheViewShowsTheRenderedSideAtItsHeightAndPassesOnImageTaps)
{
    QQmlEngine engine;
    // Held by value: the page may still ask for the image from a worker after this test has ended.
    const auto host = webEngineReaderHostFactory(engine)(
        [](const QUuid &) { return std::optional<QByteArray>(QByteArrayLiteral("GIF89a-not-drawn")); });
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tavrel/Desktop/qml/Editor/RichCardReaderView.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties(
        {{QStringLiteral("host"), QVariant::fromValue<QObject *>(host.get())},
         {QStringLiteral("side"), readerTestSide(1)},
         {QStringLiteral("theme"), QStringLiteral("light")}}));
    ASSERT_NE(made, nullptr) << component.errorString().toStdString();
    auto *view = qobject_cast<QQuickItem *>(made.get());
    auto window = testing_support::windowShowing(view, 400, 600);
    auto *webView = qobject_cast<QQuickItem *>(host->webView());
    ASSERT_NE(webView, nullptr);
    EXPECT_FALSE(view->property("showing").toBool());
    EXPECT_DOUBLE_EQ(webView->height(), 1.0);

    ASSERT_TRUE(runEventsUntil([&] { return view->property("showing").toBool(); })) << "the side was never rendered";
    const double oneParagraph = host->height();
    EXPECT_GT(oneParagraph, 1.0);
    ASSERT_TRUE(runEventsUntil([&] { return webView->height() == oneParagraph; }));

    // The page's content fits the view exactly: nothing scrolls inside it, once a late image has
    // been laid out and its height reported (slow builds see the first height before it).
    double overflow = 99;
    EXPECT_TRUE(runEventsUntil([&] {
        overflow = testing_support::evaluateInWebView(
                       webView, QStringLiteral("document.documentElement.scrollHeight - innerHeight"))
                       .value_or(QVariant(99))
                       .toDouble();
        return overflow <= 0.0;
    })) << "overflow " << overflow;

    // A tap on the image names its attachment and carries its bytes.
    QSignalSpy taps(view, SIGNAL(imageTapped(QVariant)));
    testing_support::evaluateInWebView(webView, QStringLiteral("document.querySelector('#reader img').click(); true"));
    ASSERT_TRUE(runEventsUntil([&] { return taps.size() == 1; }));
    const auto tap = taps.at(0).at(0).value<CardImageTap>();
    EXPECT_EQ(tap.attachmentID, QUuid::fromString(QString::fromLatin1(readerTestImageID)));
    EXPECT_EQ(tap.data, QByteArrayLiteral("GIF89a-not-drawn"));

    // A taller side in the dark theme reports a greater height.
    view->setProperty("theme", QStringLiteral("dark"));
    view->setProperty("side", readerTestSide(6));
    ASSERT_TRUE(runEventsUntil([&] { return view->property("showing").toBool() && host->height() > oneParagraph; }));
    EXPECT_EQ(testing_support::evaluateInWebView(webView, QStringLiteral("document.documentElement.dataset.theme"))
                  .value_or(QVariant())
                  .toString(),
              QStringLiteral("dark"));
}

} // namespace
} // namespace tavrel
