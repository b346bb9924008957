/*
 * Checks how RichCardReaderView.qml changes from one drawn side to the next, using a fake page
 * whose answers the test gives by hand. The view and a real RichCardReaderHost work together as
 * usual; each draw request adds an entry to the page state's answers, and answering it with a
 * height lets the view show that side. Holding back the second answer keeps the view between two
 * sides for as long as the test needs to watch it.
 */
#include "Editor/RichCardReaderHost.h"

#include "FakeCardReaderPage.h"
#include "WebEnginePageFixture.h"

#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrel {
namespace {

using testing_support::FakeCardReaderPage;
using testing_support::FakeCardReaderPageState;
using testing_support::runEventsFor;
using testing_support::runEventsUntil;

// Builds a side of one paragraph with a single unmarked run, then turns it into the QVariantMap
// that the view's side property takes. The block id is fixed, so two such sides differ only in
// their text.
QVariantMap readerViewTestSide(const std::string &text)
{
    const nlohmann::json run = {{"type", "span"}, {"text", text}, {"marks", nlohmann::json::array()}};
    const nlohmann::json side = {
        {"blocks",
         nlohmann::json::array({{{"id", "3C1B1C52-3D4E-4A55-9E2B-1A2B3C4D5E01"},
                                 {"type", "paragraph"},
                                 {"payload",
                                  {{"text", {{"runs", nlohmann::json::array({run})}}},
                                   {"style", {{"alignment", "leading"}, {"indentationLevel", 0}}}}}}})}};
    return QJsonDocument::fromJson(QByteArray::fromStdString(side.dump())).object().toVariantMap();
}

// One property to change on a view that is already showing, with its new value; name labels the
// failures.
struct ReaderViewSwitch {
    const char *name;
    const char *property;
    QVariant value;
};

// While the next side (or the same side in the other theme) is being drawn, the view shows nothing
// of the one before, and keeps its height so that what lies below does not jump; once drawn, the
// new side shows at its own height.
TEST(RichCardReaderView, HidesTheEarlierSideAtOnceAndKeepsItsHeightUntilTheNextIsDrawn)
{
    const ReaderViewSwitch switches[] = {
        {"another side", "side", readerViewTestSide("The next card")},
        {"the other theme", "theme", QStringLiteral("dark")},
    };
    for (const ReaderViewSwitch &change : switches) {
        SCOPED_TRACE(change.name);
        QQmlEngine engine;
        // The host owns the page, but its state is shared, so the test can still answer requests
        // and count them. The state and pageView are declared before the host and so outlive it.
        auto page = std::make_shared<FakeCardReaderPageState>();
        QQuickItem pageView;
        page->webView = &pageView;
        RichCardReaderHost host(std::make_unique<FakeCardReaderPage>(page), {});
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tavrel/Desktop/qml/Editor/RichCardReaderView.qml")));
        std::unique_ptr<QObject> made(component.createWithInitialProperties(
            {{QStringLiteral("host"), QVariant::fromValue<QObject *>(&host)},
             {QStringLiteral("side"), readerViewTestSide("The first card")},
             {QStringLiteral("theme"), QStringLiteral("light")},
             {QStringLiteral("showsLoadingIndicator"), true}}));
        ASSERT_NE(made, nullptr) << component.errorString().toStdString();
        auto *view = qobject_cast<QQuickItem *>(made.get());
        auto window = testing_support::windowShowing(view, 400, 600);
        // The view puts the page's web view inside an item of its own, and that parent is what
        // fades and takes the height.
        QQuickItem *slot = pageView.parentItem();
        ASSERT_NE(slot, nullptr) << "the view lays out the page's web view";

        // Nothing is answered until the page reports ready; then the first side is requested as
        // answer 0, and 120 becomes its height.
        page->ready();
        ASSERT_EQ(page->answers.size(), 1u);
        page->answer(0, QJsonValue(120.0));
        ASSERT_TRUE(runEventsUntil([&] { return slot->opacity() == 1.0 && slot->height() == 120.0; }, 5000));

        ASSERT_TRUE(view->setProperty(change.property, change.value));
        ASSERT_EQ(page->answers.size(), 2u) << "the change is drawn at once";
        EXPECT_FALSE(view->property("showing").toBool());
        // Sampled on the event loop while the page has not answered, longer than any fade.
        int samples = 0;
        int staleSamples = 0;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            // Counts a sample as stale if the slot shows at all or leaves the old height of 120.
            // Sampling on a timer also catches a change that has gone again by the end of the
            // wait.
            ++samples;
            if (slot->opacity() != 0.0 || slot->height() != 120.0)
                ++staleSamples;
        });
        EXPECT_EQ(slot->opacity(), 0.0) << "the earlier side went at once";
        sampler.start(10);
        runEventsFor(300);
        sampler.stop();
        // A 10 ms timer over 300 ms can fire about 30 times. Asking for more than 5 proves that
        // the sampler ran, and leaves room for a slow machine.
        EXPECT_GT(samples, 5);
        EXPECT_EQ(staleSamples, 0) << "the earlier side showed, or the view changed height, before the next was drawn";

        // The new height differs from 120, so reaching 48 shows that the slot follows the new
        // side. The showing property changes at once, while opacity and height get time to settle.
        page->answer(1, QJsonValue(48.0));
        EXPECT_TRUE(view->property("showing").toBool());
        EXPECT_TRUE(runEventsUntil([&] { return slot->opacity() == 1.0 && slot->height() == 48.0; }, 5000))
            << "opacity " << slot->opacity() << ", height " << slot->height();
    }
}

} // namespace
} // namespace tavrel
