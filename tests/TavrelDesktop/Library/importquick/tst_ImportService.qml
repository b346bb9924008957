import QtQuick
import QtQuick.Controls
import QtTest
import Tavrel.Desktop

Item {
    id: host
    width: 1180
    height: 760

    LibrarySection {
        id: section
        anchors.fill: parent
        folders: serviceFolders
        importController: serviceImporter
    }

    TestCase {
        name: "ImportService"
        when: windowShown

        function find(item, name, seen) {
            seen = seen || new Set()
            if (!item || seen.has(item))
                return null
            seen.add(item)
            if (item.objectName === name)
                return item
            const list = item.data || item.children || []
            for (let i = 0; i < list.length; ++i) {
                const found = find(list[i], name, seen)
                if (found)
                    return found
            }
            return item.contentItem ? find(item.contentItem, name, seen) : null
        }
        function child(item, name) {
            const found = find(item, name)
            verify(found, name)
            return found
        }
        function rows(sheet, name) {
            const found = []
            const walk = (item, seen) => {
                if (!item || seen.has(item))
                    return
                seen.add(item)
                if (item.objectName === name)
                    found.push(item)
                const list = item.data || item.children || []
                for (let i = 0; i < list.length; ++i)
                    walk(list[i], seen)
                if (item.contentItem)
                    walk(item.contentItem, seen)
            }
            walk(sheet.contentItem, new Set())
            return found
        }
        function openedSheet(url) {
            section.importPresentation.chooseFile(url)
            const sheet = child(section, "importPreviewSheet")
            tryVerify(() => sheet.opened, 30000)
            return sheet
        }

        function test_1_aNativeArchiveIsPreviewedAndReturnImportsIt() {
            const sheet = openedSheet(serviceFiles.nativeDeck("Cells.tavreldeck", "Cells", 2))
            compare(rows(sheet, "importSummaryRow").map(row => row.label + ": " + row.value), ["Deck: Cells", "Cards: 2"])
            compare(rows(sheet, "importDeckRow").map(row => row.path + " | " + row.detail), ["Cells | 2 cards · 2 basic · 0 MCQ"])
            // Even a native archive carries its format's report line.
            verify(child(sheet.contentItem, "importNotesSection").visible)

            keyClick(Qt.Key_Return)
            const done = child(section, "importCompleteAlert")
            tryVerify(() => done.opened, 30000)
            compare(done.title, "Import complete")
            compare(done.message, "Added “\u2068Cells\u2069” — 1 deck, 2 cards.")
            done.press(0)
            tryVerify(() => !serviceImporter.hasSummary)
            compare(serviceFolders.unfiledDeckItems.length, 1)
        }

        function test_2_escapeCancelsWithoutImporting() {
            const sheet = openedSheet(serviceFiles.nativeDeck("Atoms.tavreldeck", "Atoms", 1))
            keyClick(Qt.Key_Escape)
            tryVerify(() => !serviceImporter.hasSession, 5000)
            tryVerify(() => !sheet.opened)
            verify(!serviceImporter.hasSummary)
            compare(serviceFolders.unfiledDeckItems.length, 1, "nothing was added")
        }

        function test_3_junkBytesFailWithTheArchivesSentence() {
            section.importPresentation.chooseFile(serviceFiles.bytes("junk.tavreldeck", "not an archive at all"))
            const failed = child(section, "importFailedAlert")
            tryVerify(() => failed.opened, 30000)
            compare(failed.title, "Import failed")
            compare(failed.message, "This file could not be read: Not a valid archive")
            verify(!serviceImporter.hasSession)
            failed.press(0)
            compare(serviceImporter.errorMessage, "")
            compare(serviceFolders.unfiledDeckItems.length, 1)
        }
    }
}
