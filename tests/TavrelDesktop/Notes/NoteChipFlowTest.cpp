// The inspector's chip flow over plain rectangles of chosen sizes: where each chip lands and how
// large the flow becomes, for exact fits, over-wide chips, mixed heights, no width and no chips.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tavrel {
namespace {

struct ChipFlowChip {
    double width;
    double height;
};

// Positions are in the flow's own coordinates, one for each chip in the same order, since the
// check loop uses one index for both lists.
struct ChipFlowCase {
    const char *name;
    std::vector<ChipFlowChip> chips;
    std::optional<double> width; // none: the flow is given no width
    std::vector<QPointF> positions;
    double flowHeight;
    std::optional<double> flowImplicitWidth; // checked only where no width is given
};

TEST(NoteChipFlow, ChipsFlowIntoTopAlignedRowsThatBreakOnlyPastTheWidth)
{
    // The numbers assume a gap of 5 both ways. 50 + 5 + 45 is 100 and fits; with 46 it is 101, so
    // the chip drops to y = 18 + 5 = 23 and the height is 23 + 18 = 41. In the fractional case the
    // closing 10 is two gaps, and a rounding error in the sum must not cause a break. With mixed
    // heights the tallest, 30, puts the next row at 35, and 35 + 12 is 47.
    const std::vector<ChipFlowCase> cases{
        {"no chips", {}, 100, {}, 0, std::nullopt},
        {"a chip ending exactly at the width stays on the row", {{50, 18}, {45, 18}}, 100, {{0, 0}, {55, 0}}, 18,
         std::nullopt},
        {"a chip ending one point past it starts the next row", {{50, 18}, {46, 18}}, 100, {{0, 0}, {0, 23}}, 41,
         std::nullopt},
        {"fractional widths summing to the width stay on one row",
         {{10.1, 10}, {10.2, 10}, {10.3, 10}},
         10.1 + 10.2 + 10.3 + 10,
         {{0, 0}, {15.1, 0}, {30.3, 0}},
         10,
         std::nullopt},
        {"a chip wider than the width is alone on its row", {{30, 18}, {140, 18}, {30, 18}}, 100,
         {{0, 0}, {0, 23}, {0, 46}}, 64, std::nullopt},
        {"rows are top-aligned and the next starts below the tallest", {{40, 18}, {40, 30}, {40, 12}}, 90,
         {{0, 0}, {45, 0}, {0, 35}}, 47, std::nullopt},
        {"without a width every chip is on one row", {{30, 18}, {40, 18}, {200, 18}}, std::nullopt,
         {{0, 0}, {35, 0}, {80, 0}}, 18, 280},
    };

    // Declared before the component that uses it, so it is destroyed after it.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Tavrel.Desktop
NoteChipFlow {
    delegate: Rectangle {
        required property var modelData
        width: modelData.width
        height: modelData.height
    }
}
)",
                      QUrl(QStringLiteral("qrc:/note-chip-flow-test.qml")));
    for (const ChipFlowCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The caller owns what create() returns. A new flow for each case keeps the width and
        // model of one from reaching the next.
        std::unique_ptr<QObject> made(component.create());
        ASSERT_NE(made, nullptr) << component.errorString().toStdString();
        auto *flow = qobject_cast<QQuickItem *>(made.get());
        // Left unset, the width follows the implicit width, which is what the last case measures:
        // 30 + 5 + 40 + 5 + 200 = 280.
        if (testCase.width)
            flow->setWidth(*testCase.width);
        QVariantList model;
        for (const ChipFlowChip &chip : testCase.chips)
            model.append(QVariantMap{{QStringLiteral("width"), chip.width}, {QStringLiteral("height"), chip.height}});
        flow->setProperty("model", model);
        // Asks for the layout at once, as the test runs no event loop before reading positions.
        QMetaObject::invokeMethod(flow, "forceLayout");

        // The repeater comes last among the flow's children.
        const QList<QQuickItem *> children = flow->childItems();
        // The extra child is the repeater, so a flow with no chips still has one. Being fatal, the
        // check also guards the indexing below.
        ASSERT_EQ(children.size(), static_cast<qsizetype>(testCase.chips.size()) + 1);
        for (std::size_t index = 0; index < testCase.positions.size(); ++index) {
            SCOPED_TRACE(index);
            QQuickItem *chip = children.at(static_cast<qsizetype>(index));
            // This comparison allows a few units in the last place, which sums such as 10.1 + 5
            // may need.
            EXPECT_DOUBLE_EQ(chip->x(), testCase.positions[index].x());
            EXPECT_DOUBLE_EQ(chip->y(), testCase.positions[index].y());
            EXPECT_DOUBLE_EQ(chip->width(), testCase.chips[index].width) << "never shrunk";
        }
        EXPECT_DOUBLE_EQ(flow->implicitHeight(), testCase.flowHeight);
        if (testCase.width) {
            // The 140-wide chip must not widen a flow that was given 100.
            EXPECT_DOUBLE_EQ(flow->width(), *testCase.width);
        } else {
            EXPECT_DOUBLE_EQ(flow->implicitWidth(), testCase.flowImplicitWidth.value_or(0));
        }
        EXPECT_FALSE(flow->clip()) << "an over-wide chip is not cut off by the flow";
    }
}

} // namespace
} // namespace tavrel
