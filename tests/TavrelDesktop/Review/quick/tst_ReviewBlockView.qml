import QtQuick
import QtTest
import Tavrel.Desktop

// Natively drawn review blocks: formulas through the renderer, images drawn or replaced by their
// placeholder, and a click on a drawn image handed on.
Item {
    id: root
    width: 600
    height: 700

    Component {
        id: blockComponent
        ReviewBlockView { width: 500 }
    }

    TestCase {
        name: "ReviewBlockView"
        when: windowShown

        function makeBlock(block) {
            const view = createTemporaryObject(blockComponent, root, { block: block })
            verify(view)
            return view
        }

        function test_formulas() {
            const rendered = makeBlock({ kind: 1, text: "\\alpha + \\beta", hasData: false, failed: false })
            const plate = findChild(rendered, "blockFormula")
            verify(plate.visible)
            compare(plate.children[0].text, "α + β")
            compare(plate.children[0].font.family, Theme.roundedFontFamily)
        }

        function test_placeholders_data() {
            return [
                { tag: "no bytes", block: { kind: 2, text: "cell.png", hasData: false, failed: false }, label: "cell.png" },
                { tag: "failed", block: { kind: 2, text: "cell.png", hasData: false, failed: true }, label: "Image unavailable" },
                { tag: "not an image", block: { kind: 2, text: "cell.png", hasData: true, data: "not an image", failed: false }, label: "cell.png" },
            ]
        }
        function test_placeholders(row) {
            const view = makeBlock(row.block)
            verify(findChild(view, "blockImage").visible)
            verify(!findChild(view, "blockPicture").visible)
            compare(findChild(view, "imagePlaceholderText").text, row.label)
            verify(view.implicitHeight >= 90)
        }

        function test_aDrawnImageFitsAndOpensOnAClick() {
            const view = makeBlock({ kind: 2, text: "cell.png", hasData: true, data: reviewHarness.pngBytes(), failed: false })
            const picture = findChild(view, "blockPicture")
            tryVerify(() => picture.visible)
            verify(!findChild(view, "blockImage").visible)
            // 40 × 30 scaled up until it meets the 280 high bound first: 373.3 × 280.
            compare(picture.height, 280)
            fuzzyCompare(picture.width, 280 * 40 / 30, 0.01)
            const taps = []
            view.imageTapped.connect(tap => taps.push(tap))
            mouseClick(picture)
            compare(taps.length, 1)
            compare(taps[0].caption, null)
            verify(taps[0].data.byteLength > 0)
        }
    }
}
