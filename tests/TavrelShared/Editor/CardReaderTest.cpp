/*
 * Drives RichCardReaderHost and its CardReader against a fake page that keeps the scripts it is
 * sent and answers them when a test says so. A render request waits until the page posts "ready",
 * then goes out as a script. The script's answer, or a height message from the page, sets the
 * height, and the answer marks the side as rendered. Tests name a script by its index in the order
 * of sending, so answer(1, ...) replies to the second one.
 */
#include "Editor/CardReader.h"
#include "Editor/RichCardReaderHost.h"

#include "FakeCardReaderPage.h"
#include "Foundation/Uuid.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

namespace tavrel {
namespace {

using testing_support::FakeCardReaderPage;
using testing_support::FakeCardReaderPageState;

// The block id is derived from the text, so two calls with the same text give equal sides. The
// isShowing checks and the round trip through a script rely on that.
CardSideDocument readerTestSide(const QString &text)
{
    return CardSideDocument{{CardBlock{CardBlock::derivedID(text), BlockKind::paragraph(ParagraphContent::plain(text))}}};
}

std::string readerTestFirstText(const nlohmann::json &side)
{
    return side.get<CardSideDocument>().blocks.at(0).kind.previewText().value_or(QString()).toStdString();
}

struct CardReaderHostTest : ::testing::Test {
    // Shared with the fake page that the host owns, so a test can still read scripts, post
    // messages and give answers after the page was handed over.
    std::shared_ptr<FakeCardReaderPageState> page = std::make_shared<FakeCardReaderPageState>();
    std::vector<QUuid> resolved;
    QHash<QUuid, QByteArray> images;
    std::unique_ptr<RichCardReaderHost> host;

    void SetUp() override { makeHost(); }
    void makeHost()
    {
        // The resolver notes each id it is asked for and reads the images when called, so a test
        // may add images after SetUp has built the host.
        host = std::make_unique<RichCardReaderHost>(std::make_unique<FakeCardReaderPage>(page), [this](const QUuid &id) {
            resolved.push_back(id);
            return images.contains(id) ? std::optional(images.value(id)) : std::nullopt;
        });
    }
    std::vector<std::string> renderedTexts() const
    {
        std::vector<std::string> texts;
        for (const QString &script : page->scripts)
            texts.push_back(readerTestFirstText(FakeCardReaderPageState::renderArguments(script).first));
        return texts;
    }
};

TEST_F(CardReaderHostTest, OnlyTheNewestRequestWaitsForTheReadyPage)
{
    // The page starts loading when the host is built, before any side is rendered.
    EXPECT_EQ(page->loads, 1);
    host->render(readerTestSide(QStringLiteral("first")), QStringLiteral("light"));
    host->render(readerTestSide(QStringLiteral("second")), QStringLiteral("dark"));
    EXPECT_TRUE(page->scripts.empty());

    page->ready();

    // A later request replaces the waiting one: "first" is never sent, and one script goes out
    // once the page is ready.
    EXPECT_EQ(renderedTexts(), std::vector<std::string>{"second"});
    EXPECT_EQ(page->renderedThemes(), std::vector<std::string>{"dark"});
    // Sending a script is not enough; the side counts as rendered once its answer has come.
    EXPECT_FALSE(host->isRendered());
    page->answer(0, QJsonValue(121));
    EXPECT_TRUE(host->isRendered());
    EXPECT_EQ(host->height(), 121.0);
    // Both side and theme have to match: either one being different means that the side is not
    // shown.
    EXPECT_TRUE(host->isShowing(readerTestSide(QStringLiteral("second")), QStringLiteral("dark")));
    EXPECT_FALSE(host->isShowing(readerTestSide(QStringLiteral("second")), QStringLiteral("light")));
    EXPECT_FALSE(host->isShowing(readerTestSide(QStringLiteral("first")), QStringLiteral("dark")));
}

TEST_F(CardReaderHostTest, AMissingReaderPageKeepsEveryRequestPending)
{
    // A fresh state and a second host are needed here, because SetUp has already loaded a page.
    // The bundle flag is set before makeHost(), since loading happens while the host is being
    // built.
    page = std::make_shared<FakeCardReaderPageState>();
    page->bundlePresent = false;
    makeHost();
    host->render(readerTestSide(QStringLiteral("kept")), QStringLiteral("light"));
    EXPECT_EQ(page->loads, 1);
    EXPECT_TRUE(page->scripts.empty());
    EXPECT_FALSE(host->reader().isReady());
    EXPECT_FALSE(host->isRendered());
}

TEST_F(CardReaderHostTest, APageReportedHeightWinsOverTheScriptsAnswer)
{
    page->ready();
    host->render(readerTestSide(QStringLiteral("measured")), QStringLiteral("light"));
    page->answer(0, QJsonValue(121)); // a content 120.2 points high
    EXPECT_EQ(host->height(), 121.0);

    host->render(readerTestSide(QStringLiteral("reported")), QStringLiteral("light"));
    page->post({{"type", "height"}, {"value", 250}}); // an integer counts as 250.0
    EXPECT_EQ(host->height(), 250.0);
    // The page's own report of 250 came first for this render, so the 400 completes the render but
    // leaves the height alone.
    page->answer(1, QJsonValue(400));
    EXPECT_EQ(host->height(), 250.0);
    EXPECT_TRUE(host->isRendered());

    // A null answer (no #reader element) completes without a height.
    host->render(readerTestSide(QStringLiteral("unmeasured")), QStringLiteral("light"));
    page->answer(2, QJsonValue(QJsonValue::Null));
    EXPECT_TRUE(host->isRendered());
    EXPECT_EQ(host->height(), 250.0);
}

TEST_F(CardReaderHostTest, HeightsChangeOnlyByMoreThanHalfAPoint)
{
    page->ready();
    const struct {
        nlohmann::json value;
        double published;
    } steps[] = {{300.0, 300.0}, {300.3, 300.0}, {299.6, 300.0}, {300.6, 300.6}, {"310", 300.6}, {nullptr, 300.6}};
    // The half point is measured from the last published height, not the last reported one: 300.3
    // and 299.6 are 0.3 and 0.4 away from 300 and change nothing, while 300.6 is 0.6 away and is
    // taken. A number sent as text and a null are ignored.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.value.dump());
        page->post({{"type", "height"}, {"value", step.value}});
        EXPECT_EQ(host->height(), step.published);
    }
}

TEST_F(CardReaderHostTest, RepliesOfSupersededRendersAndFailedCallsAreDropped)
{
    page->ready();
    int renderedChanges = 0;
    QObject::connect(host.get(), &RichCardReaderHost::isRenderedChanged, [&] { ++renderedChanges; });
    host->render(readerTestSide(QStringLiteral("one")), QStringLiteral("light"));
    host->render(readerTestSide(QStringLiteral("two")), QStringLiteral("light"));
    ASSERT_EQ(page->scripts.size(), 2U);
    EXPECT_EQ(host->reader().renderRevision(), 2);

    // This answers the first script while the second is the newest, so neither its height nor its
    // completion counts, and the height stays at its starting value of 1.
    page->answer(0, QJsonValue(500));
    EXPECT_FALSE(host->isRendered());
    EXPECT_EQ(host->height(), 1.0);

    host->render(readerTestSide(QStringLiteral("three")), QStringLiteral("light"));
    // The failure belongs to the newest render, so the host stays unrendered and does not fall
    // back to an earlier one.
    page->answer(2, std::nullopt); // the call failed
    EXPECT_FALSE(host->isRendered());
    page->answer(1, QJsonValue(80)); // superseded by the third render too
    EXPECT_FALSE(host->isRendered());

    host->render(readerTestSide(QStringLiteral("four")), QStringLiteral("light"));
    page->answer(3, QJsonObject{{QStringLiteral("renderFailed"), true}}); // drawing threw in the page
    EXPECT_FALSE(host->isRendered());
    // None of the four renders completed, so the property never changed and its signal never
    // fired.
    EXPECT_EQ(renderedChanges, 0);
}

TEST_F(CardReaderHostTest, TheSameSideAndThemeAreNotSentAgain)
{
    page->ready();
    const CardSideDocument side = readerTestSide(QStringLiteral("same"));
    host->render(side, QStringLiteral("light"));
    page->answer(0, QJsonValue(40));
    // Asking again for the side and theme already shown sends nothing and leaves the rendered
    // state on.
    host->render(side, QStringLiteral("light"));
    EXPECT_EQ(page->scripts.size(), 1U);
    EXPECT_TRUE(host->isRendered());

    // A new theme alone is a new request, and the state drops back to not rendered until it is
    // answered.
    host->render(side, QStringLiteral("dark"));
    EXPECT_EQ(page->scripts.size(), 2U);
    EXPECT_FALSE(host->isRendered());

    // A side the page cannot be given (no JSON form) is skipped without a revision.
    ImageBlock wide;
    wide.attachmentID = QUuid::createUuid();
    // JSON has no number for infinity, so this side cannot be written into a script.
    wide.displayWidth = std::numeric_limits<double>::infinity();
    host->render(CardSideDocument{{CardBlock{QUuid::createUuid(), BlockKind::image(wide)}}}, QStringLiteral("dark"));
    EXPECT_EQ(page->scripts.size(), 2U);
    EXPECT_EQ(host->reader().renderRevision(), 2);
}

TEST_F(CardReaderHostTest, ALostPageDropsTheRenderInFlightAndRendersTheLatestSideAgain)
{
    page->ready();
    host->render(readerTestSide(QStringLiteral("shown")), QStringLiteral("light"));
    page->answer(0, QJsonValue(90));
    host->render(readerTestSide(QStringLiteral("in flight")), QStringLiteral("dark"));

    // Losing the page's process starts a second load and takes back the ready state, so nothing
    // can be sent until the new page reports in.
    host->reader().pageProcessTerminated();

    EXPECT_FALSE(host->isRendered());
    EXPECT_FALSE(host->reader().isReady());
    EXPECT_EQ(page->loads, 2);
    // Script 1 was the newest one, yet its answer came from the lost page and is dropped; the
    // height stays at the 90 of the last completed render.
    page->answer(1, QJsonValue(300));
    EXPECT_FALSE(host->isRendered());
    EXPECT_EQ(host->height(), 90.0);

    page->ready();
    // The third script is "in flight" sent a second time, without a new call to render().
    ASSERT_EQ(page->scripts.size(), 3U);
    EXPECT_EQ(renderedTexts().back(), "in flight");
    EXPECT_EQ(page->renderedThemes().back(), "dark");
    page->answer(2, QJsonValue(300));
    EXPECT_TRUE(host->isRendered());
    EXPECT_EQ(host->height(), 300.0);
}

TEST_F(CardReaderHostTest, MalformedPageMessagesAreIgnored)
{
    // Each body breaks the message form in one way: a bare string, an array, no type, a type that
    // is a number, a type in the wrong case, a height without a value, and a source that is not
    // text.
    const QJsonValue bodies[] = {
        QJsonValue(QStringLiteral("ready")),
        QJsonValue(QJsonArray{QStringLiteral("ready")}),
        QJsonValue(QJsonObject{}),
        QJsonValue(QJsonObject{{QStringLiteral("type"), 1}}),
        QJsonValue(QJsonObject{{QStringLiteral("type"), QStringLiteral("Ready")}}),
        QJsonValue(QJsonObject{{QStringLiteral("type"), QStringLiteral("height")}}),
        QJsonValue(QJsonObject{{QStringLiteral("type"), QStringLiteral("imageTap")}, {QStringLiteral("src"), 3}}),
    };
    std::vector<CardImageTap> taps;
    QObject::connect(host.get(), &RichCardReaderHost::imageTapped, [&](const CardImageTap &tap) { taps.push_back(tap); });
    host->render(readerTestSide(QStringLiteral("waiting")), QStringLiteral("light"));
    for (const QJsonValue &body : bodies)
        page->postValue(body);
    EXPECT_FALSE(host->reader().isReady());
    EXPECT_TRUE(page->scripts.empty());
    EXPECT_EQ(host->height(), 1.0);
    EXPECT_TRUE(taps.empty());
}

TEST_F(CardReaderHostTest, ImageTapsNameTheirAttachmentOnlyForMediaAddressesEndingInAUuid)
{
    // The id contains letters, so its upper-case and lower-case texts differ and both spellings
    // are tested.
    const QUuid stored = QUuid::fromString(QStringLiteral("{6F1C2D3E-4A5B-4C6D-8E7F-901234567890}"));
    images.insert(stored, QByteArrayLiteral("png bytes"));
    const QString upper = uuidUpperText(stored);
    const QUuid missing = QUuid::createUuid();

    // Nobody listens yet: the tap is ignored and nothing is looked up.
    page->post({{"type", "imageTap"}, {"src", "tavrel-media://media/" + upper.toStdString()}});
    EXPECT_TRUE(resolved.empty());

    std::vector<CardImageTap> taps;
    QObject::connect(host.get(), &RichCardReaderHost::imageTapped, [&](const CardImageTap &tap) { taps.push_back(tap); });
    const struct {
        nlohmann::json message;
        CardImageTap expected;
    } cases[] = {
        {{{"type", "imageTap"}, {"src", "tavrel-media://attachment/" + upper.toStdString()}, {"caption", "Cell"}},
         {stored, QByteArrayLiteral("png bytes"), QStringLiteral("Cell")}},
        {{{"type", "imageTap"}, {"src", "tavrel-media:" + uuidLowerText(stored).toStdString() + "/"}, {"caption", ""}},
         {stored, QByteArrayLiteral("png bytes"), std::nullopt}},
        {{{"type", "imageTap"}, {"src", "tavrel-media://media/" + uuidUpperText(missing).toStdString()}, {"caption", 4}},
         {missing, std::nullopt, std::nullopt}},
        {{{"type", "imageTap"}, {"src", "https://example.com/" + upper.toStdString()}}, {}},
        {{{"type", "imageTap"}, {"src", "TAVREL-MEDIA://media/" + upper.toStdString()}}, {}},
        {{{"type", "imageTap"}, {"src", "tavrel-media://media/{" + upper.toStdString() + "}"}}, {}},
        {{{"type", "imageTap"}, {"src", "tavrel-media://media/../" + upper.toStdString().substr(1)}}, {}},
        {{{"type", "imageTap"}, {"src", ""}, {"caption", "Only a caption"}}, {std::nullopt, std::nullopt, QStringLiteral("Only a caption")}},
    };
    // Each message gives one tap, even where no attachment is named. The first three sources name
    // an id, found or not. The rest give none: another scheme, the scheme in capitals, a UUID in
    // braces, one short of its first digit, and an empty source. A caption that is empty or not
    // text becomes no caption.
    for (const auto &tapCase : cases) {
        SCOPED_TRACE(tapCase.message.dump());
        taps.clear();
        page->post(tapCase.message);
        ASSERT_EQ(taps.size(), 1U);
        EXPECT_EQ(taps.front(), tapCase.expected);
    }
    // Three lookups for eight taps: the resolver is not asked when the source names no attachment.
    EXPECT_EQ(resolved, (std::vector<QUuid>{stored, stored, missing}));
    EXPECT_EQ(taps.front().captionValue(), QVariant(QStringLiteral("Only a caption")));
    EXPECT_FALSE(taps.front().attachmentIDValue().isValid());
}

TEST(CardReaderScriptTest, TheSideAndThemeReachThePageAsDataOnly)
{
    // Text that would end a string literal or a line in a script written by hand.
    const QString hostile = QStringLiteral("\"); window.hacked = 1; (\"\u2028</script>\u00E9");
    const auto state = std::make_shared<FakeCardReaderPageState>();
    CardReader reader(std::make_unique<FakeCardReaderPage>(state));
    state->ready();
    // The same text is also passed as the theme, so both arguments are tested.
    reader.render(readerTestSide(hostile), hostile);
    ASSERT_EQ(state->scripts.size(), 1U);
    const QString &script = state->scripts.front();
    // Pure ASCII means the line separator U+2028 and the accented letter were written as escapes
    // and cannot end a line or a string in the script.
    for (const QChar character : script)
        EXPECT_LT(character.unicode(), 0x80);
    EXPECT_TRUE(script.contains(QStringLiteral("\nwindow.tavrelReader?.render(side, theme);\n"
                                               "const mount = document.querySelector(\"#reader\");\n"
                                               "return mount ? Math.max(1, Math.ceil(mount.getBoundingClientRect().height)) : null;\n")));
    // Reading the arguments back proves that escaping lost nothing: side and theme come out as
    // they went in.
    const auto [side, theme] = FakeCardReaderPageState::renderArguments(script);
    EXPECT_EQ(readerTestFirstText(side), hostile.toStdString());
    EXPECT_EQ(theme, hostile.toStdString());
    EXPECT_EQ(side.get<CardSideDocument>(), readerTestSide(hostile));
}

TEST(CardReaderPreviewTest, ThePreviewShowsTheTextOfTheFirstFiveBlocks)
{
    CardSideDocument seven;
    for (int index = 1; index <= 7; ++index)
        seven.blocks.push_back(readerTestSide(QStringLiteral("Paragraph %1").arg(index)).blocks.front());
    EXPECT_EQ(RichCardReaderHost::previewTexts(seven),
              (QStringList{QStringLiteral("Paragraph 1"), QStringLiteral("Paragraph 2"), QStringLiteral("Paragraph 3"),
                           QStringLiteral("Paragraph 4"), QStringLiteral("Paragraph 5")}));

    ImageBlock image;
    image.attachmentID = QUuid::createUuid();
    const CardSideDocument pictures{{CardBlock{QUuid::createUuid(), BlockKind::image(image)},
                                     CardBlock{QUuid::createUuid(), BlockKind::formula(FormulaBlock{QStringLiteral("x^2"), BlockAlignment::center, std::nullopt})},
                                     CardBlock{QUuid::createUuid(), BlockKind::divider()},
                                     CardBlock{QUuid::createUuid(), BlockKind::codeBlock(std::nullopt, QStringLiteral("let x"))}}};
    // The image, formula and divider give no preview text and are skipped, while the code block
    // gives its source.
    EXPECT_EQ(RichCardReaderHost::previewTexts(pictures), QStringList{QStringLiteral("let x")});
    // A side without any text gives an empty list, not a list with an empty entry.
    EXPECT_TRUE(RichCardReaderHost::previewTexts(CardSideDocument{{pictures.blocks.front()}}).isEmpty());
}

} // namespace
} // namespace tavrel
