/*
 * Checks how the presenter turns one side of a sync conflict into what a person reads: labelled
 * fields, raw JSON when no field can be made, an image count, a title and a kind label. A payload
 * written as JSON text is parsed, passed to side together with a kind, a parent and a position,
 * and the returned value is compared whole or member by member. The last test feeds finished sides
 * to changedFieldsOnly, which narrows two of them to their differences. Cases are independent and
 * share just the small builders and one parent id, so a new row can go in anywhere.
 */
#include "Sync/Conflicts/SyncConflictPresenter.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace tavrel;
using namespace tavrel::SyncConflictPresenter;

namespace {

// Parses the payload from text, so the presenter gets numbers, booleans and empty objects just as
// a parse yields them and a row stays readable as JSON.
JSONValue presenterJSON(const char *text) { return JSONValue::fromJSONText(text); }

using PresenterFields = QList<Field>;

// The value is a QString so that a plain literal converts on the way in. That conversion reads
// UTF-8, which the rows with a middle dot between two settings depend on.
Field presenterField(const char *label, const QString &value) { return Field{QString::fromUtf8(label), value}; }

// The rows expect a parent to be shown by the first eight digits of its id in upper case, so this
// one reads 3F2A9C1B.
const QUuid kPresenterParent = QUuid::fromString(QStringLiteral("3f2a9c1b-7d4e-4a10-9b2c-0e1f2a3b4c5d"));

// One payload with the exact fields expected from it. The list is compared as a whole, so a
// missing, additional or reordered field fails the row.
struct PresenterCase {
    const char *name;
    const char *kind;
    const char *payload; // nullptr: no payload
    std::optional<QUuid> parent;
    std::optional<QString> position;
    PresenterFields fields;
    // Defaults to zero, so only a row with attachments has to name a count, and all the others
    // check that no image is counted.
    int mediaCount = 0;
};

// Covers the payloads from which at least one field can be made, and so also checks that the raw
// JSON fallback stays out of the way.
TEST(SyncConflictPresenter, EachKindShowsItsFieldsInOrder)
{
    // The two ids differ in the last digit only. The card below refers to A on its front and to
    // both on its back, so three references must give a count of 2: an image is counted once
    // however often it appears.
    const QString imageA = QStringLiteral("6B1C3C2A-0B7F-4E57-9D6A-3C2F1B0A9E01");
    const QString imageB = QStringLiteral("6B1C3C2A-0B7F-4E57-9D6A-3C2F1B0A9E02");
    // Built here rather than in the row because the ids are joined in at run time. The row keeps a
    // bare pointer to this text, so the string must stay alive and unchanged until the loop is
    // done. Of its three tags, the text "a" and the named object "b" are shown and the number 3 is
    // dropped, giving "a, b".
    const std::string cardWithImages =
        R"({"type":"basic","direction":"forward","tags":["a",{"name":"b"},3],"templateOrdinal":2,)"
        R"("front":{"attachmentID":")" + imageA.toStdString() + R"("},"back":[{"attachmentID":")" +
        imageB.toStdString() + R"("},{"attachmentID":")" + imageA.toStdString() + R"("}]})";
    // The rows pin down what counts as empty. An accent of two spaces gives no field, yet a
    // position of one space is shown as an order. A template ordinal of 0 is left out and 2 is
    // shown, while a daily goal of 0 still reads "0 cards". A limit of 10.9 new cards is cut to
    // 10. An empty startAt is chosen before date and then dropped, so the date does not step in
    // for it. Plain text tags show on a card but not on a study note, where only the named one
    // does.
    const std::vector<PresenterCase> cases{
        {"folder without parent", "folder", R"({"name":"Biology","symbolName":"folder.fill","accent":"  "})",
         std::nullopt, std::nullopt,
         {presenterField("Name", "Biology"), presenterField("Icon", "folder.fill"), presenterField("Inside", "Top level")}},
        {"deck under a folder", "deck", R"({"title":"Cells","archivedAt":"2026-01-02T03:04:05.000Z"})", kPresenterParent,
         QStringLiteral("a0"),
         {presenterField("Title", "Cells"), presenterField("Folder", "3F2A9C1B"), presenterField("Order", "a0"),
          presenterField("Archived", "2026-01-02T03:04:05.000Z")}},
        {"a position of one space is still an order", "deck", R"({"title":"Cells"})", std::nullopt, QStringLiteral(" "),
         {presenterField("Title", "Cells"), presenterField("Folder", "Top level"), presenterField("Order", " ")}},
        {"card tags, template and images", "card", cardWithImages.c_str(), std::nullopt, std::nullopt,
         {presenterField("Type", "basic"), presenterField("Direction", "forward"), presenterField("Tags", "a, b"),
          presenterField("Template", "2"), presenterField("Deck", "Top level")},
         2},
        {"no tags and template 0", "card", R"({"tags":[],"templateOrdinal":0})", std::nullopt, std::nullopt,
         {presenterField("Deck", "Top level")}},
        {"daily goal and session settings by name", "settings",
         R"({"dailyGoal":0,"studySessionSettings":{"shuffle":true,"cardsPerSession":20,"extra":{}}})", std::nullopt,
         std::nullopt,
         {presenterField("Daily goal", "0 cards"), presenterField("Cards per session", "20"),
          presenterField("Shuffle", "On")}},
        {"deck settings and plans", "settings",
         R"({"deckStudySettings":{"x1":{"fontSize":"large","autoFlipSeconds":5}},)"
         R"("studyPlans":[{"deckID":"x","isEnabled":false},{"examDate":"2026-06-01"},)"
         R"({"scope":{"id":"3f2a9c1b-7d4e-4a10-9b2c-0e1f2a3b4c5d"},"maximumNewCardsPerDay":10.9,"maximumReviewsPerDay":80}]})",
         std::nullopt, std::nullopt,
         {presenterField("Deck x1", "Auto-flip: 5 · Font size: large"), presenterField("Plan", "off"),
          presenterField("Plan 3F2A9C1B", "10 new/day · 80 reviews/day")}},
        {"an empty first choice wins and is dropped", "calendarEvent", R"({"title":"Exam","startAt":"","date":"2026-05-01"})",
         std::nullopt, std::nullopt, {presenterField("Title", "Exam")}},
        {"weekday as a number", "classSchedule", R"({"title":"Maths","weekday":2})", std::nullopt, std::nullopt,
         {presenterField("Subject", "Maths"), presenterField("Weekday", "2")}},
        {"weekday as text", "classSchedule", R"({"subject":"Maths","weekday":"Monday","room":"B2"})", std::nullopt,
         std::nullopt,
         {presenterField("Subject", "Maths"), presenterField("Weekday", "Monday"), presenterField("Room", "B2")}},
        {"study note", "studyNote", R"({"tags":["x",{"name":"cells"}],"properties":{"course":"BIO"},"linkedDeckIDs":[]})",
         std::nullopt, std::nullopt,
         {presenterField("Tags", "cells"), presenterField("Course", "BIO"), presenterField("Linked decks", "0")}},
        {"installed deck falls back to version", "deckInstallation", R"({"title":"Pack","version":3})", std::nullopt,
         std::nullopt, {presenterField("Deck", "Pack"), presenterField("Version", "3")}},
        {"card text", "note",
         R"({"document":{"schemaVersion":2,"front":{"blocks":[]},"back":{"blocks":[]}}})", std::nullopt, std::nullopt,
         {presenterField("Deck", "Top level")}},
    };
    for (const PresenterCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer becomes an absent payload, which is not the same as a payload holding
        // JSON null.
        const std::optional<JSONValue> payload = c.payload ? std::optional(presenterJSON(c.payload)) : std::nullopt;
        // The final argument marks the side as deleted. It is false here, since a deleted side
        // would come back without fields.
        const Side shown = side(QString::fromLatin1(c.kind), payload, c.parent, c.position, false);
        EXPECT_FALSE(shown.isDeleted);
        EXPECT_EQ(shown.fields, c.fields);
        // Raw JSON is a fallback for a side without fields, so the two must not appear together.
        EXPECT_EQ(shown.rawJSON, std::nullopt);
        EXPECT_EQ(shown.mediaCount, c.mediaCount);
    }
}

// The opposite half of the table above: no field can be made from these payloads, so the payload
// itself is shown, or nothing if there is nothing useful in it.
TEST(SyncConflictPresenter, WithoutFieldsTheSideShowsItsPayloadAsRawJSON)
{
    // An empty rawJSON means the side must offer no raw text at all, which is a different result
    // from an empty string.
    struct RawCase {
        const char *name;
        const char *kind;
        const char *payload;
        std::optional<QString> rawJSON; // compared as JSON
    };
    // Three rows show that a note falls back when its document is absent, unreadable or not inside
    // an object. For a note paragraph only the block member is shown: the id next to it is left
    // out, and with no block there is no raw text, even though the payload is not empty.
    const std::vector<RawCase> cases{
        {"card text without a document", "note", R"({"front":"x"})", QStringLiteral(R"({"front":"x"})")},
        {"card text whose document does not read", "note", R"({"document":{"front":7}})",
         QStringLiteral(R"({"document":{"front":7}})")},
        {"card text that is not an object", "note", R"(["a"])", QStringLiteral(R"(["a"])")},
        {"calendar event that is not an object", "calendarEvent", R"([1,2])", QStringLiteral("[1,2]")},
        {"calendar event with none of its members", "calendarEvent", R"({"other":1})", QStringLiteral(R"({"other":1})")},
        {"a kind this version does not know", "widget", R"({"title":"W"})", QStringLiteral(R"({"title":"W"})")},
        {"a note paragraph shows its block", "studyNoteBlock", R"({"block":{"text":"Hi"},"id":1})",
         QStringLiteral(R"({"text":"Hi"})")},
        {"a note paragraph without a block", "studyNoteBlock", R"({"id":1})", std::nullopt},
    };
    for (const RawCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Side shown = side(QString::fromLatin1(c.kind), presenterJSON(c.payload), std::nullopt, std::nullopt, false);
        EXPECT_TRUE(shown.fields.isEmpty());
        EXPECT_EQ(shown.mediaCount, 0);
        // Has to stop the case on a mismatch, because the shown text is dereferenced below
        // whenever one is expected.
        ASSERT_EQ(shown.rawJSON.has_value(), c.rawJSON.has_value());
        if (c.rawJSON) {
            // Both texts are parsed before comparing, so indentation and member order cannot fail
            // a row. Those two are checked separately, by the line break check and the sorted key
            // check.
            EXPECT_EQ(QJsonDocument::fromJson(shown.rawJSON->toUtf8()), QJsonDocument::fromJson(c.rawJSON->toUtf8()));
            // Pretty-printed: one member per line.
            EXPECT_TRUE(shown.rawJSON->contains(u'\n') || !shown.rawJSON->contains(u','));
        }
    }
    // Sorted keys.
    const Side sorted = side(QStringLiteral("widget"), presenterJSON(R"({"b":1,"a":2})"), std::nullopt, std::nullopt, false);
    // The text is dereferenced on the next line, so a missing one must end the test here.
    ASSERT_TRUE(sorted.rawJSON);
    // The payload names b before a, so finding a first proves the keys were sorted and not just
    // kept in their given order. The quotes are part of the search so that only a key can match.
    EXPECT_LT(sorted.rawJSON->indexOf(u"\"a\""), sorted.rawJSON->indexOf(u"\"b\""));
}

// A full set of inputs goes in, with a type, an attachment, a parent and a position, so that each
// of them would leave a trace if deletion did not override it.
TEST(SyncConflictPresenter, ADeletedVersionCarriesNothingElse)
{
    const Side deleted = side(QStringLiteral("card"), presenterJSON(R"({"type":"basic","x":{"attachmentID":"6B1C3C2A-0B7F-4E57-9D6A-3C2F1B0A9E01"}})"),
                              kPresenterParent, QStringLiteral("a"), true);
    // Compared as a whole value: the flag is set, there are no fields and no raw JSON, and the
    // attachment in the payload is not counted.
    EXPECT_EQ(deleted, (Side{true, {}, std::nullopt, 0}));
}

// A title comes from the payload where it has one and otherwise falls back to the label of the
// kind.
TEST(SyncConflictPresenter, TitlesAndKindLabels)
{
    // A name of one space is still a name: it is returned as it is and wins over the title member.
    EXPECT_EQ(title(QStringLiteral("folder"), presenterJSON(R"({"name":" ","title":"T"})")), QStringLiteral(" "));
    // An empty title counts as none, unlike the single space above, so the kind label takes its
    // place.
    EXPECT_EQ(title(QStringLiteral("deck"), presenterJSON(R"({"title":""})")), QStringLiteral("Deck"));
    EXPECT_EQ(title(QStringLiteral("deck"), presenterJSON(R"({"displayName":"D"})")), QStringLiteral("D"));
    // A note has no title member. Its title is the text found in the front of its document, here
    // the single run of the only paragraph.
    EXPECT_EQ(title(QStringLiteral("note"),
                    presenterJSON(R"({"document":{"schemaVersion":2,"front":{"blocks":[{"id":"0A1B2C3D-0000-4000-8000-00000000000A","payload":{"style":{"alignment":"leading","indentationLevel":0},"text":{"runs":[{"marks":[],"text":"What is ATP?","type":"span"}]}},"type":"paragraph"}]},"back":{"blocks":[]}}})")),
              QStringLiteral("What is ATP?"));
    // With no payload at all there is nothing to search, and the label of the kind is the title.
    EXPECT_EQ(title(QStringLiteral("folder"), std::nullopt), QStringLiteral("Folder"));
    EXPECT_EQ(kindLabel(QStringLiteral("note")), QStringLiteral("Card text"));
    EXPECT_EQ(kindLabel(QStringLiteral("classScheduleException")), QStringLiteral("Schedule change"));
    // A kind without a label of its own is shown by its raw name, so the result is not blank for
    // an unknown kind.
    EXPECT_EQ(kindLabel(QStringLiteral("widget")), QStringLiteral("widget"));
}

// A is equal on both sides and goes. B differs, so each side keeps its own value. C exists only on
// the remote side and stays there, while the local side gets no placeholder for it.
TEST(SyncConflictPresenter, DifferencesOnlyKeepWhatTheOtherSideLacksOrValuesDifferently)
{
    const Side local{false, {presenterField("A", "1"), presenterField("B", "2")}, std::nullopt, 1};
    const Side remote{false, {presenterField("A", "1"), presenterField("B", "3"), presenterField("C", "4")}, std::nullopt, 0};
    const auto [keptLocal, keptRemote] = changedFieldsOnly(local, remote);
    // Only the fields are filtered. The image count of 1 is carried over unchanged, and so is the
    // 0 on the other side.
    EXPECT_EQ(keptLocal, (Side{false, {presenterField("B", "2")}, std::nullopt, 1}));
    EXPECT_EQ(keptRemote, (Side{false, {presenterField("B", "3"), presenterField("C", "4")}, std::nullopt, 0}));

    const Side deleted{true, {}, std::nullopt, 0};
    // A deleted side has no fields to match, so the local side keeps both of its own and the pair
    // comes back as it went in.
    EXPECT_EQ(changedFieldsOnly(local, deleted), std::make_pair(local, deleted));
    // Comparing a side with itself is the boundary case: nothing differs, so both lists end up
    // empty.
    const auto [sameLocal, sameRemote] = changedFieldsOnly(local, local);
    EXPECT_TRUE(sameLocal.fields.isEmpty());
    EXPECT_TRUE(sameRemote.fields.isEmpty());
}

} // namespace
