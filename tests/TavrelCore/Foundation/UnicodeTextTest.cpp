#include "Foundation/UnicodeText.h"
#include "TestValues.h"

#include <gtest/gtest.h>

using namespace tavrel;

using tavrel::testing::u8;

namespace {

TEST(UnicodeText, LowerCasesWithTheFullContextAwareDefaultMapping)
{
    const std::pair<const char *, const char *> rows[] = {
        {"BIOLOGY", "biology"},
        {"ÉCOLE", "école"},
        {"ПРИВЕТ", "привет"},
        {"日本", "日本"},
        {"I", "i"}, // locale-independent: no Turkish dotless i
        {"\U0001F600A", "\U0001F600a"},
        {"\U00010400", "\U00010428"}, // a letter outside the BMP
        {"", ""},
        // The final sigma: a capital sigma after a cased letter and not before one.
        {"ΟΔΟΣ", "οδος"},
        {"Η ΟΔΟΣ ΚΑΙ Ο ΛΟΓΟΣ.", "η οδος και ο λογος."},
        {"ΣΟΦΙΑ", "σοφια"},         // word-initial
        {"ΟΔΟΣΤΡΩΜΑ", "οδοστρωμα"}, // inside a word
        {"Σ", "σ"},                 // no cased letter before it
        {"Α Σ", "α σ"},
        {"ΟΔΟΣ'Α", "οδοσ'α"},         // an apostrophe is skipped over: a letter follows
        {"ΟΔΟ\u0301Σ", "οδο\u0301ς"}, // a combining accent is skipped over too
        {"ΟΔΟΣ1", "οδος1"},
        // One character becoming several, and other special mappings.
        {"\u0130stanbul", "i\u0307stanbul"},
        {"\u1E9E", "\u00DF"}, // capital sharp s
        {"\u01C5", "\u01C6"}, // title-case digraph
    };
    for (const auto &[input, expected] : rows) {
        SCOPED_TRACE(input);
        EXPECT_EQ(lowercasedText(u8(input)), u8(expected));
    }
}

TEST(UnicodeText, KeepsLoneSurrogatesAndLongTexts)
{
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("AB") + QChar(0xDC00);
    EXPECT_EQ(lowercasedText(lone), QString(QChar(0xD800)) + QStringLiteral("ab") + QChar(0xDC00));
    // Every U+0130 grows by one unit, so the first pass cannot hold the result.
    const QString grown = QString(4096, QChar(0x0130));
    EXPECT_EQ(lowercasedText(grown), QStringLiteral("i\u0307").repeated(4096));
}

} // namespace
