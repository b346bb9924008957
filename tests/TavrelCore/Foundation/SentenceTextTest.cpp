#include "Foundation/SentenceText.h"
#include "TestValues.h"

#include <gtest/gtest.h>

using namespace tavrel;

using tavrel::testing::u8;

TEST(SentenceText, TakesTheSingularForExactlyOne)
{
    struct Row {
        qint64 count;
        const char *cards;
        const char *classes;
        const char *sentence;
    };
    const Row rows[] = {
        {0, "0 cards", "0 classes", "0 notes were updated."},
        {1, "1 card", "1 class", "1 note was updated."},
        {2, "2 cards", "2 classes", "2 notes were updated."},
        {21, "21 cards", "21 classes", "21 notes were updated."},
        {-1, "-1 cards", "-1 classes", "-1 notes were updated."},
        {1'000'000'001, "1000000001 cards", "1000000001 classes", "1000000001 notes were updated."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(countedNoun(row.count, QStringLiteral("card")), QString::fromLatin1(row.cards));
        EXPECT_EQ(countedNoun(row.count, QStringLiteral("class"), QStringLiteral("classes")), QString::fromLatin1(row.classes));
        EXPECT_EQ(countedText(row.count, QStringLiteral("%1 note was updated."), QStringLiteral("%1 notes were updated.")),
                  QString::fromLatin1(row.sentence));
    }
    // A form without "%1" is taken as it is.
    EXPECT_EQ(countedText(1, QStringLiteral("One left"), QStringLiteral("%1 left")), QStringLiteral("One left"));
}

TEST(SentenceText, IsolatesUserTextInsideASentence)
{
    const QString hebrew = u8("טוב");
    EXPECT_EQ(isolatedUserText(hebrew), u8("\u2068טוב\u2069"));
    EXPECT_EQ(isolatedUserText(QString()), u8("\u2068\u2069"));

    // Unisolated, the name's strong right-to-left letter turns the whole sentence right to left, so
    // its full stop is drawn at the far left; isolated, the sentence's own first letter decides.
    const QString tail = QStringLiteral(" moves to the Archive.");
    EXPECT_TRUE((hebrew + tail).isRightToLeft());
    EXPECT_FALSE((isolatedUserText(hebrew) + tail).isRightToLeft());
    EXPECT_FALSE((isolatedUserText(u8("مرحبا")) + tail).isRightToLeft());
    // A sentence that is right to left of its own stays so around an isolated left-to-right name.
    EXPECT_TRUE((u8("שלום ") + isolatedUserText(QStringLiteral("Biology"))).isRightToLeft());
}
