import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

// The note inspector alone over the harness's open note (`inspectorHarness`): each test opens a
// library of its own.
Item {
    id: root
    width: 300
    height: 1400

    Component {
        id: inspectorComponent
        NoteSidePanel {
            width: 300
            height: root.height
        }
    }

    SignalSpy { id: openSpy; signalName: "openNoteRequested" }
    SignalSpy { id: studySpy; signalName: "studyRequested" }

    TestCase {
        name: "NoteSidePanel"
        when: windowShown

        property var inspector: null

        function show(scenario) {
            inspectorHarness.open(scenario)
            inspector = createTemporaryObject(inspectorComponent, root, {
                session: inspectorHarness.session, cards: inspectorHarness.cards })
            verify(inspector !== null)
            openSpy.target = inspector
            openSpy.clear()
            studySpy.target = inspector
            studySpy.clear()
            waitForRendering(inspector)
            return inspector
        }
        function child(name, parent) {
            const found = findChild(parent || inspector, name)
            verify(found !== null, "no " + name)
            return found
        }
        // The chips' texts of a chip flow, in order.
        function chipTexts(flowName, prefix) {
            const flow = child(flowName)
            let texts = []
            for (let i = 0; i < flow.children.length; ++i) {
                const chip = flow.children[i]
                if (chip.objectName.indexOf(prefix) === 0)
                    texts.push(chip.text)
            }
            return texts
        }
        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_aNoteWithoutAnythingShowsTheHints() {
            show("empty")
            compare(child("studyHint").visible, true)
            compare(child("studyFigures").visible, false)
            compare(child("note_study_button").visible, false)
            compare(child("propertiesHint").visible, true)
            compare(child("tagChips").visible, false)
            compare(child("outlineSection").visible, true, "the title heading makes one section")
            compare(child("linksSection").visible, false)
            compare(child("backlinksHint").text,
                    "Nothing links here yet. Write [[\u2068Cells\u2069]] in another note to make a link.")
        }

        function test_algebraWithoutBacklinksInvitesALink() {
            show("algebra")
            const hint = child("backlinksHint")
            compare(hint.visible, true)
            compare(hint.text, "Nothing links here yet. Write [[\u2068Algebra\u2069]] in another note to make a link.")
            compare(child("sectionTrailing", child("backlinksSection")).visible, false, "no count without backlinks")
        }

        function test_studyShowsTheFiguresAndStudiesTheWholeNote() {
            show("algebra")
            compare(child("sectionTrailing", child("studySection")).text, "33%")
            compare(child("figureValue", child("cardsFigure")).text, "3")
            compare(child("figureValue", child("masteredFigure")).text, "1")
            compare(child("figureValue", child("dueFigure")).text, "2")
            compare(child("figureValue", child("weakFigure")).text, "1")
            mouseClick(child("note_study_button"))
            compare(studySpy.count, 1)
            compare(studySpy.signalArguments[0][0], null)
        }

        function test_returnInTheTagFieldAddsTheTagAndEmptiesTheField() {
            show("algebra")
            const field = child("note_tag_field")
            typeInto(field, "  #Biology  ")
            keyClick(Qt.Key_Return)
            compare(field.text, "")
            compare(chipTexts("tagChips", "tagChip_"), ["#Maths", "#Exam prep", "#Biology"])
            compare(inspectorHarness.storedTags(), ["Maths", "Exam prep", "Biology"])

            // A tag already on the note, written otherwise: nothing added, the field still emptied.
            typeInto(field, "biology")
            keyClick(Qt.Key_Return)
            compare(field.text, "")
            compare(inspectorHarness.storedTags(), ["Maths", "Exam prep", "Biology"])
        }

        function test_onlySpacesKeepTheAddButtonOffAndReturnDoesNothing() {
            show("algebra")
            const field = child("note_tag_field")
            typeInto(field, "   ")
            compare(child("addTagButton").enabled, false)
            keyClick(Qt.Key_Return)
            compare(field.text, "   ")
            compare(inspectorHarness.storedTags(), ["Maths", "Exam prep"])
        }

        function test_aChipsRemoveButtonRemovesItsTag() {
            show("algebra")
            mouseClick(child("chipRemoveButton", child("tagChip_maths")))
            tryVerify(() => inspectorHarness.storedTags().length === 1)
            compare(chipTexts("tagChips", "tagChip_"), ["#Exam prep"])
        }
        function test_aChipsRemoveButtonTakesTabFocusAndSpaceRemovesItsTag() {
            show("algebra")
            const remove = child("chipRemoveButton", child("tagChip_exam prep"))
            verify(remove.activeFocusOnTab)
            remove.forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryVerify(() => inspectorHarness.storedTags().length === 1)
            compare(chipTexts("tagChips", "tagChip_"), ["#Maths"])
        }

        function test_nineSuggestionsShowSixAndTheSeventhMovesUp() {
            show("algebra")
            compare(chipTexts("tagSuggestions", "tagSuggestion_"),
                    ["#physics", "#chemistry", "#calculus", "#statistics", "#history", "#proofs"])
            mouseClick(child("tagSuggestion_chemistry"))
            compare(inspectorHarness.storedTags(), ["Maths", "Exam prep", "chemistry"])
            compare(chipTexts("tagSuggestions", "tagSuggestion_"),
                    ["#physics", "#calculus", "#statistics", "#history", "#proofs", "#lecture"])
            compare(child("note_tag_field").text, "", "a suggestion leaves the field alone")
        }

        function test_theOutlineIndentsByLevelAndRevealsOrStudiesASection() {
            show("algebra")
            const algebra = child("outlineTitle", child("outlineRow_0"))
            const subgroups = child("outlineTitle", child("outlineRow_2"))
            compare(child("outlineRow_2").title, "Subgroups")
            compare(subgroups.mapToItem(inspector, 0, 0).x - algebra.mapToItem(inspector, 0, 0).x, 20,
                    "a level-3 heading is 20 points in from a level-1 one")
            compare(child("outlineRow_3").title, "Untitled section")
            compare(child("outlineStudyButton", child("outlineRow_3")).visible, false, "no cards, no study button")
            compare(child("outlineCardCount", child("outlineRow_1")).text, "3")

            inspectorHarness.makeEditorReady()
            mouseClick(child("outlineRevealButton", child("outlineRow_1")))
            compare(inspectorHarness.revealedBlocks(), [inspectorHarness.headingId("Groups")])

            mouseClick(child("outlineStudyButton", child("outlineRow_2")))
            compare(studySpy.count, 1)
            compare(studySpy.signalArguments[0][0].length, 2, "the sub-section's heading and paragraph")
            compare(studySpy.signalArguments[0][0][0], inspectorHarness.headingId("Subgroups"))
        }

        // A long outline and link list make their rows as they come near the view, in place.
        function test_rowsOutOfSightAreMadeOnlyWhenScrolledTo() {
            root.height = 760
            show("long")
            compare(inspector.model.outlineRows.length, 81)
            verify(findChild(inspector, "outlineRow_0") !== null)
            const firstOut = findChild(inspector, "outlineRow_80")
            compare(firstOut, null, "the last heading's row is not made yet")
            // Row 25 would start within the first screen were the outline at the column's top,
            // where it stands before the column's first layout.
            compare(findChild(inspector, "outlineRow_25"), null, "nor a row a screen below the outline's start")
            compare(findChild(inspector, "linkRow_0"), null, "nor the links below the outline")
            compare(inspector.model.links.length, 0, "whose graph is not read while the outline keeps them out of reach")
            const flickable = inspector.contentItem
            const outline = child("outlineRows")
            const outlineHeight = outline.height
            // The outline's end in view, then the list's end.
            flickable.contentY = outline.mapToItem(flickable.contentItem, 0, outline.height).y - flickable.height / 2
            tryVerify(() => findChild(inspector, "outlineRow_80") !== null)
            compare(inspector.model.links.length, 80, "the links are read as they come near")
            const last = child("outlineRow_80")
            compare(last.title, "Section 80")
            compare(outline.height, outlineHeight, "the rows were made at the height their places had")
            // The links read just now take their places in the next frame, which lengthens the list.
            waitForRendering(inspector)
            flickable.contentY = flickable.contentHeight - flickable.height
            tryVerify(() => findChild(inspector, "linkRow_79") !== null)
            const link = child("linkRow_79")
            compare(link.label, "Topic 80")
            verify(link.mapToItem(inspector, 0, 0).y < inspector.height, "the last link is in view")
            root.height = 1400
        }

        function test_linksOpenTheirNoteAndABrokenOneMakesItFirst() {
            show("algebra")
            compare(child("sectionTrailing", child("linksSection")).text, "3")
            const broken = child("linkRow_1")
            compare(broken.isBroken, true)
            compare(broken.help, "Create “\u2068Rings\u2069”")
            compare(child("linkSymbol", broken).name, "questionmark.circle")
            compare(child("linkSection", child("linkRow_2")).text, "# Axioms")
            compare(child("linkLabel", child("linkRow_2")).text, "the field axioms")

            mouseClick(broken)
            compare(openSpy.count, 1)
            compare(inspectorHarness.noteTitle(openSpy.signalArguments[0][0]), "Rings")
            compare(child("linkRow_1").isBroken, false, "the graph was read again")
        }

        function test_backlinksOpenTheirNote() {
            show("full")
            compare(child("sectionTrailing", child("backlinksSection")).text, "2")
            compare(child("backlinksHint").visible, false)
            const titles = [child("backlinkTitle", child("backlinkRow_0")).text,
                            child("backlinkTitle", child("backlinkRow_1")).text]
            verify(titles.indexOf("Untitled note") >= 0, titles)
            verify(titles.indexOf("Vector spaces") >= 0, titles)
            mouseClick(child("backlinkRow_0"))
            compare(openSpy.count, 1)
        }

        function test_propertiesShowAsRowsAndEditInPlace() {
            show("full")
            compare(child("propertiesHint").visible, false)
            compare(child("propertyValue", child("propertyRow_Course")).text, "Linear algebra")
            compare(child("propertyValue", child("propertyRow_Status")).text, "In progress")

            const edit = child("propertiesEditButton")
            compare(edit.text, "Edit")
            mouseClick(edit)
            compare(edit.text, "Done")
            const course = child("note_course_field")
            compare(course.text, "Linear algebra")
            typeInto(course, "  Algebra I ")
            keyClick(Qt.Key_Return)
            compare(inspectorHarness.storedCourse(), "Algebra I")
            compare(course.text, "  Algebra I ", "the field keeps what was typed")

            // A menu choice: the status goes up together with an edit not yet submitted.
            typeInto(child("note_semester_field"), "Autumn")
            mouseClick(child("note_status_menu"))
            const menu = child("note_status_menu_popup", child("propertiesSection"))
            tryCompare(menu, "opened", true)
            let completed = null
            for (let i = 0; i < menu.count; ++i)
                if (menu.itemAt(i).objectName === "propertyChoice_completed")
                    completed = menu.itemAt(i)
            verify(completed !== null)
            // The first popup lays its entries out after it reports being open.
            tryVerify(() => menu.height >= menu.count * completed.height)
            mouseClick(completed)
            compare(inspectorHarness.storedStatus(), "completed")
            compare(child("menuTitle", child("note_status_menu")).text, "Completed")

            // Done removes the editor, which commits what was typed but not submitted.
            typeInto(course, "Algebra II")
            mouseClick(edit)
            compare(edit.text, "Edit")
            tryVerify(() => inspectorHarness.storedCourse() === "Algebra II")
        }
    }
}
