#include "Foundation/LibraryText.h"
#include "TestValues.h"

#include <gtest/gtest.h>

using namespace tavrel;

using tavrel::testing::u8;

TEST(LibraryText, TrimsTheWhitespaceAndNewlineSetOnly)
{
    const std::pair<QString, QString> rows[] = {
        {u8("  Biology \n"), u8("Biology")},
        {u8("\t\v\f\r\n x \u0085"), u8("x")},
        {u8("\u00A0\u2003\u3000Bio\u2028\u2029"), u8("Bio")},          // category Z: no-break, em and ideographic spaces, separators
        {u8("  inner  blanks  "), u8("inner  blanks")},
        {u8("\u200BBio\u200B"), u8("\u200BBio\u200B")},                 // zero-width space is not category Z
        {u8("\u0301Bio"), u8("\u0301Bio")},                              // a leading combining mark stays
        {u8(" \U0001F1E9\U0001F1EA "), u8("\U0001F1E9\U0001F1EA")},
        {u8(" \n\t "), QString()},
    };
    for (const auto &[input, expected] : rows) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(trimmedLibraryText(input), expected);
    }
}

TEST(LibraryText, CountsUserPerceivedCharacters)
{
    const std::pair<QString, qsizetype> rows[] = {
        {u8(""), 0},
        {u8("Bio"), 3},
        {u8("\U0001F1E9\U0001F1EA"), 1},                                // flag: two regional indicators
        {u8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"), 2},            // two flags
        {u8("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1},          // family joined by ZWJ
        {u8("\U0001F44D\U0001F3FD"), 1},                                 // emoji with skin tone
        {u8("e\u0301"), 1},                                              // e + combining acute
        {u8("a\u0308\u0323"), 1},                                        // two combining marks
        {u8("\u0928\u092E\u0938\u094D\u0924\u0947"), 3},                 // Devanagari namaste: three clusters
        {u8("\uD55C\uAE00"), 2},                                         // Hangul syllables
        {u8("\u1100\u1161\u11A8"), 1},                                   // conjoining jamo form one syllable
        {u8("日本語"), 3},
        {u8("\r\n"), 1},
    };
    for (const auto &[input, expected] : rows) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(graphemeCount(input), expected);
    }
}

TEST(LibraryText, DuplicateKeyFoldsCaseAndDiacritics)
{
    const std::pair<const char *, const char *> same[] = {
        {"Résumé", "resume"},
        {"  RESUME  ", "résumé"},
        {"Straße", "STRASSE"},
        {"Ångström", "angstrom"},
        {"e\u0301cole", "École"},                                        // decomposed and composed
        {"ПРИВЕТ", "привет"},
        {"Ὀδυσσεύς", "οδυσσευς"},
        {"\U0001F600 Bio", "\U0001F600 BIO"},
    };
    for (const auto &[a, b] : same) {
        SCOPED_TRACE(a);
        EXPECT_EQ(normalizedLibraryName(u8(a)), normalizedLibraryName(u8(b)));
    }
    const std::pair<const char *, const char *> different[] = {
        {"Bio", "Bio 2"},
        {"日本", "日本語"},
        {"\U0001F600", "\U0001F601"},
        {"inner  blank", "inner blank"},
    };
    for (const auto &[a, b] : different) {
        SCOPED_TRACE(a);
        EXPECT_NE(normalizedLibraryName(u8(a)), normalizedLibraryName(u8(b)));
    }
}

TEST(LibraryText, RestoreKeyTrimsAndLowerCasesWithoutFoldingAccents)
{
    EXPECT_EQ(restoreNameKey(u8(" Biology \n")), u8("biology"));
    EXPECT_NE(restoreNameKey(u8("Résumé")), restoreNameKey(u8("Resume")));
    // The full lower-case mapping: a word-final capital sigma is the final sigma.
    EXPECT_EQ(restoreNameKey(u8(" ΛΟΓΟΣ ")), restoreNameKey(u8("λογος")));
    EXPECT_EQ(restoreNameKey(u8("ΛΟΓΟΣ")), u8("λογος"));
}
