#include "Theme/BundledFonts.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// The families that draw `text` in `font`, in the order of its glyph runs.
QStringList emojiTestRunFamilies(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun &run : layout.glyphRuns())
        families << run.rawFont().familyName();
    return families;
}

// Emoji in the text face come from the colour emoji font, also those that a monochrome face of the
// system's fallbacks (DejaVu Sans) has a glyph for; letters stay in their own faces.
TEST(BundledFonts, EmojiInTheRoundedFaceDrawFromTheColourEmojiFont)
{
    const BundledFontFamilies &families = bundledFontFamilies();
    ASSERT_FALSE(families.emoji.isEmpty()) << "no colour emoji font: scripts/deps installs fonts-noto-color-emoji";
    EXPECT_EQ(families.emoji, installedColourEmojiFamily());
    QFont font(families.rounded);
    font.setPixelSize(15);
    // The card list's image marker, faces, symbols DejaVu Sans also draws, a flag and a skin tone.
    for (const char *emoji : {"\U0001F5BC", "\U0001F600", "\u2764", "\u2600", "\U0001F0CF", "\U0001F1E9\U0001F1EA",
                              "\U0001F44D\U0001F3FD", "\U0001F9EC"}) {
        const QString text = QString::fromUtf8(emoji);
        SCOPED_TRACE(text.toStdString());
        const QStringList runs = emojiTestRunFamilies(text, font);
        ASSERT_EQ(runs.size(), 1) << runs.join(u',').toStdString();
        EXPECT_EQ(runs[0].compare(families.emoji, Qt::CaseInsensitive), 0) << runs[0].toStdString();
    }
    EXPECT_EQ(emojiTestRunFamilies(QStringLiteral("Cell biology"), font), QStringList{families.rounded});
    // Letters the rounded face lacks still come from the system's fallbacks, not the emoji font.
    for (const QString &text : {QString::fromUtf8("\u05D1\u05D9\u05D5\u05DC\u05D5\u05D2\u05D9\u05D4"),
                                QString::fromUtf8("\u0639\u0644\u0645")}) {
        const QStringList runs = emojiTestRunFamilies(text, font);
        ASSERT_FALSE(runs.isEmpty());
        EXPECT_FALSE(runs.contains(families.emoji, Qt::CaseInsensitive)) << runs.join(u',').toStdString();
    }
}

} // namespace
} // namespace tavrel
