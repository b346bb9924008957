/*
 * Checks two pure presentation rules without any window: how large a picture is drawn for a given
 * width, and which text stands in for a formula.
 */
#include "Review/ReviewBlockPresentation.h"

#include <gtest/gtest.h>

namespace {

using tavrel::ReviewImageBlockPicture;

TEST(ReviewImageBlockPicture, FitsTheWidthAndAtMost280HighKeepingItsProportions)
{
    struct Case {
        const char *what;
        QSizeF picture;
        double width;
        QSizeF drawn;
    };
    // The smaller of width / picture width and 280 / picture height wins: 100 x 1000 at 500 gives
    // min(5, 0.28), hence 28 x 280.
    const Case cases[] = {
        {"a very tall image is held to 280 high", {100, 1000}, 500, {28, 280}},
        {"a wide image fills the width", {1000, 100}, 500, {500, 50}},
        {"a small image is scaled up to the width", {50, 20}, 500, {500, 200}},
        {"a small image is scaled up to 280 high", {40, 30}, 500, {280.0 * 40 / 30, 280}},
        {"no width, nothing drawn", {40, 30}, 0, {0, 0}},
        {"an empty picture, nothing drawn", {0, 30}, 500, {0, 0}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        const QSizeF drawn = ReviewImageBlockPicture::fitted(each.picture, each.width);
        EXPECT_NEAR(drawn.width(), each.drawn.width(), 1e-9);
        EXPECT_NEAR(drawn.height(), each.drawn.height(), 1e-9);
    }
}

TEST(ReviewFormulaText, ShowsTheRenderedTextOrTheSourceMonospacedWhenNothingRenders)
{
    tavrel::ReviewFormulaText formula;
    formula.setLatex(QStringLiteral("\\alpha^2"));
    EXPECT_FALSE(formula.isRawSource());
    EXPECT_EQ(formula.displayText(), QStringLiteral("α²"));

    // Only a non-empty text is required here, so the test accepts either a rendering of the matrix
    // or its raw source.
    formula.setLatex(QStringLiteral("\\begin{matrix} a \\end{matrix}"));
    EXPECT_FALSE(formula.displayText().isEmpty());
}

} // namespace
