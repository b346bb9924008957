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
        folders: libraryFolders
        importController: libraryImporter
    }

    TestCase {
        name: "LibraryScreens"
        when: windowShown

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            const lists = [item.data || item.children || [], item.contentItem ? [item.contentItem] : []]
            for (const list of lists) {
                for (let i = 0; i < list.length; ++i) {
                    if (list[i] === item)
                        continue
                    const found = find(list[i], name)
                    if (found)
                        return found
                }
            }
            return null
        }
        function child(item, name) {
            const found = find(item, name)
            verify(found, name)
            return found
        }
        function page() {
            return child(section, "pageLoader").item
        }
        function closeAlerts() {
            libraryFolders.errorMessage = ""
            libraryImporter.errorMessage = ""
        }

        function test_1_emptyLibrary() {
            compare(page().objectName, "libraryRootPage")
            compare(child(page(), "headerTitle").text, "Library")
            compare(child(page(), "headerSubtitle").text, "0 folders · 0 decks")
            verify(child(page(), "libraryEmptyState").visible)
            compare(child(child(page(), "libraryEmptyState"), "emptyStateTitle").text, "Your library is empty")
            verify(!child(page(), "selectPill").visible)
            verify(child(page(), "addMenuButton").visible)
        }

        function test_2_newFolderSheetTrimsAndLimits() {
            section.requestNewFolder("")
            const sheet = child(section, "libraryEditorSheet")
            tryVerify(() => sheet.opened)
            compare(sheet.title, "New Folder")
            compare(sheet.confirmTitle, "Create")
            verify(!sheet.confirmEnabled)
            const field = child(sheet.contentItem, "nameField")
            const counter = child(sheet.contentItem, "nameCounter")
            compare(counter.text, "0/80")

            field.forceActiveFocus()
            keyClick(Qt.Key_Space); keyClick(Qt.Key_Space)
            keyClick(Qt.Key_B); keyClick(Qt.Key_I); keyClick(Qt.Key_O)
            compare(section.editorSheet.name, "  bio")
            compare(counter.text, "3/80")

            section.editorSheet.name = "  Biology  "
            compare(counter.text, "7/80")
            verify(sheet.confirmEnabled)
            compare(counter.color, Theme.textSecondary)

            section.editorSheet.name = "x".repeat(81)
            compare(counter.text, "81/80")
            verify(!sheet.confirmEnabled)
            compare(counter.color, Theme.dangerText)
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(sheet.opened, "Return with 81 characters does nothing")
            verify(!libraryFolders.hasLibraryContent)

            // From the keyboard: a symbol and an accent show a ring when Tab reaches them, which
            // the chosen mark alone does not, and Space chooses.
            const ringOf = (choice) => {
                const rings = []
                const walk = item => {
                    if (item.border !== undefined && item.visible && item.border.width === 2
                            && Qt.colorEqual(item.border.color, Theme.accentStrong))
                        rings.push(item)
                    for (let i = 0; i < item.children.length; ++i)
                        walk(item.children[i])
                }
                walk(choice.background)
                return rings.length > 0
            }
            for (const name of ["symbolChoice-star.fill", "accentChoice-green"]) {
                const choice = child(sheet.contentItem, name)
                verify(!ringOf(choice), name)
                choice.forceActiveFocus(Qt.TabFocusReason)
                verify(ringOf(choice), name)
                keyClick(Qt.Key_Space)
                verify(choice.isChosen, name)
            }
            compare(section.editorSheet.accent, "green")

            // A symbol choice shows on the preview at once; saving hands over the trimmed name.
            section.editorSheet.name = "  Biology  "
            child(sheet.contentItem, "symbolChoice-flask.fill").clicked()
            compare(child(sheet.contentItem, "previewTile").symbolName, "flask.fill")
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(() => !sheet.opened)
            compare(section.editorSheet, null)
            const folders = libraryFolders.rootFolderItems
            compare(folders.length, 1)
            compare(folders[0].name, "Biology")
            compare(folders[0].symbolName, "flask.fill")
        }

        function test_3_folderPageAndBack() {
            const id = libraryFolders.rootFolderItems[0].id
            compare(child(page(), "headerSubtitle").text, "1 folder · 0 decks")
            // A focused tile opens on Return as it does on Space.
            child(page(), "folderTile-" + id).forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(page().objectName, "folderPage")
            compare(child(page(), "headerTitle").text, "Biology")
            compare(child(page(), "headerSubtitle").text, "0 decks · 0 cards")
            verify(child(page(), "headerIconTile").visible)
            compare(child(page(), "folderMasteryPercent").text, "0%")
            verify(child(page(), "folderEmptyState").visible)
            verify(!child(page(), "selectPill").visible)
            verify(child(page(), "renameFolderButton").visible)

            librarySupport.deck("Cells", id)
            verify(!child(page(), "folderEmptyState").visible)
            compare(child(page(), "headerSubtitle").text, "1 deck · 0 cards")
            const tile = child(page(), "tileCountLine")
            compare(tile.text, "0 due · 0 cards")

            // The selection mode swaps the folder's buttons for the dimmed selection actions.
            child(page(), "selectPill").clicked()
            verify(libraryFolders.isSelecting)
            verify(!child(page(), "renameFolderButton").visible)
            compare(child(page(), "movePill").opacity, 0.45)
            compare(child(page(), "headerSubtitle").text, "Select folders or decks to move")

            keySequence("Ctrl+[")
            compare(page().objectName, "libraryRootPage")
            verify(!libraryFolders.isSelecting, "leaving a page ends the selection mode")
        }

        function test_4_failedDeleteStaysOnItsPage() {
            const id = libraryFolders.rootFolderItems[0].id
            section.browserState.openFolder(id)
            section.requestDeleteFolder(id)
            const alert = child(section, "deleteAlert")
            tryVerify(() => alert.opened)
            compare(alert.title, "Delete folder?")
            compare(alert.message, "\u2068Biology\u2069 moves to the Archive with its 1 deck and 0 cards. You can restore it, or delete it for good, from there.")
            // The folder went to the archive elsewhere meanwhile: this delete fails and the page stays.
            librarySupport.archiveEverything()
            alert.press(0)
            compare(section.browserState.pageItemId, id)
            tryVerify(() => child(section, "libraryErrorAlert").opened)
            child(section, "libraryErrorAlert").press(0)
            compare(libraryFolders.errorMessage, "")
            compare(page().objectName, "missingItemPage")
            section.browserState.navigateBack()
        }

        function test_5_junkImportFailsAndChangesNothing() {
            const before = libraryFolders.rootFolderItems.length + libraryFolders.unfiledDeckItems.length
            // The preparing state is recorded as it changes: a tiny file may be read before chooseFile
            // returns.
            const preparing = []
            const recordPreparing = () => preparing.push(libraryImporter.isPreparingPreview)
            libraryImporter.isPreparingPreviewChanged.connect(recordPreparing)
            section.importPresentation.chooseFile(librarySupport.file("junk.bin", "PK\u0003\u0004 not a deck"))
            tryVerify(() => child(section, "importFailedAlert").opened, 30000, "the import is read off the main thread")
            libraryImporter.isPreparingPreviewChanged.disconnect(recordPreparing)
            compare(preparing, [true, false])
            compare(child(section, "importFailedAlert").title, "Import failed")
            compare(child(section, "importFailedAlert").message, "This file could not be imported.")
            verify(!libraryImporter.hasSession)
            compare(libraryFolders.rootFolderItems.length + libraryFolders.unfiledDeckItems.length, before)
            child(section, "importFailedAlert").press(0)
            compare(libraryImporter.errorMessage, "")

            section.importPresentation.chooseFile(librarySupport.file("chem.deck", "deck:Chemistry:2"))
            const sheet = child(section, "importPreviewSheet")
            tryVerify(() => sheet.opened, 30000)
            compare(summaryRows(sheet), ["Deck: Chemistry", "Cards: 2"])
            compare(child(sheet.contentItem, "importDeckRow").detail, "2 cards · 2 basic · 0 MCQ")
            sheet.confirm()
            tryVerify(() => child(section, "importCompleteAlert").opened, 30000)
            compare(child(section, "importCompleteAlert").message, "Added “\u2068Chemistry\u2069” — 1 deck, 2 cards.")
            child(section, "importCompleteAlert").press(0)
            verify(!libraryImporter.hasSummary)
            compare(libraryFolders.unfiledDeckItems.length, 1)
        }

        // While an import is stored the sheet shows its bar and keeps only Cancel: Return does nothing
        // more, Escape stops it with nothing stored; an import left to finish is reported as ever.
        function test_5b_importShowsItsProgressAndEscapeStopsIt() {
            const before = libraryFolders.unfiledDeckItems.length
            librarySupport.holdImports()
            section.importPresentation.chooseFile(librarySupport.file("bio.deck", "deck:Biology:3"))
            let sheet = child(section, "importPreviewSheet")
            tryVerify(() => sheet.opened, 30000)
            const bar = child(sheet.contentItem, "importProgressBar")
            const confirmButton = child(sheet.contentItem, "confirmButton")
            verify(!bar.visible)
            verify(confirmButton.enabled)
            keyClick(Qt.Key_Return)
            verify(libraryImporter.isImporting)
            verify(bar.visible)
            verify(!confirmButton.enabled)
            verify(child(sheet.contentItem, "cancelButton").enabled)
            tryCompare(bar, "fraction", 0.5, 5000, "the worker's report reaches the bar")
            keyClick(Qt.Key_Return)
            verify(libraryImporter.isImporting)
            keyClick(Qt.Key_Escape)
            verify(!libraryImporter.isImporting)
            verify(!libraryImporter.hasSession)
            tryVerify(() => !sheet.opened)
            librarySupport.releaseImports()
            wait(100) // the stopped run ends and reports nothing
            verify(!libraryImporter.hasSummary)
            compare(libraryImporter.errorMessage, "")
            compare(libraryFolders.unfiledDeckItems.length, before)

            librarySupport.holdImports()
            section.importPresentation.chooseFile(librarySupport.file("bio.deck", "deck:Biology:3"))
            tryVerify(() => sheet.opened, 30000)
            keyClick(Qt.Key_Return)
            tryCompare(bar, "fraction", 0.5, 5000)
            librarySupport.releaseImports()
            tryVerify(() => child(section, "importCompleteAlert").opened, 30000)
            verify(!libraryImporter.isImporting)
            verify(!sheet.opened)
            compare(child(section, "importCompleteAlert").message, "Added “\u2068Biology\u2069” — 1 deck, 3 cards.")
            child(section, "importCompleteAlert").press(0)
            compare(libraryFolders.unfiledDeckItems.length, before + 1)
        }

        // Every item of that name below, each once, in tree order.
        function all(item, name, found, seen) {
            seen = seen || new Set()
            if (!item || seen.has(item))
                return found
            seen.add(item)
            if (item.objectName === name)
                found.push(item)
            const list = item.data || item.children || []
            for (let i = 0; i < list.length; ++i)
                all(list[i], name, found, seen)
            if (item.contentItem)
                all(item.contentItem, name, found, seen)
            return found
        }
        function summaryRows(sheet) {
            return all(sheet.contentItem, "importSummaryRow", []).map(row => row.label + ": " + row.value)
        }
        function openPreview(name, preview) {
            section.importPresentation.chooseFile(librarySupport.file(name, JSON.stringify(preview)))
            const sheet = child(section, "importPreviewSheet")
            tryVerify(() => sheet.opened, 30000)
            return sheet
        }

        function test_7_moveMenuMirrorsTheFolderTreeWithSymbols() {
            const outer = librarySupport.folder("Move Outer", "")
            const inner = librarySupport.folder("Move Inner", outer)
            const lone = librarySupport.folder("Move Lone", "")
            libraryFolders.beginSelection()
            libraryFolders.toggleFolderSelectionWithID(lone)
            const menu = createTemporaryObject(moveMenuComponent, host)
            const chosen = []
            menu.chosen.connect((id) => chosen.push(id))
            menu.open()
            tryVerify(() => menu.opened)
            // The entries are made again once the new folders' snapshot arrives: read them after it,
            // however long a slow build takes to bring it.
            tryVerify(() => {
                for (let i = 1; i < menu.count; ++i) {
                    const item = menu.itemAt(i)
                    if (item && item.subMenu && item.subMenu.title === "Move Outer" && item.subMenu.count >= 2)
                        return true
                }
                return false
            }, 10000)
            wait(100)

            const top = menu.itemAt(0)
            compare(top.text, "Unfiled / Top level")
            compare(top.symbolName, "tray.full")
            compare(child(top, "moveEntrySymbol").text, Theme.iconGlyph("tray.full"))
            verify(top.enabled)
            let outerEntry = null
            let loneEntry = null
            for (let i = 1; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                if (item.subMenu && item.subMenu.title === "Move Outer")
                    outerEntry = item
                else if (item.text === "Move Lone")
                    loneEntry = item
            }
            verify(outerEntry, "a folder with sub-folders is a submenu")
            compare(outerEntry.symbolName, "folder.fill")
            compare(child(outerEntry, "moveEntrySymbol").text, Theme.iconGlyph("folder.fill"))
            const submenu = outerEntry.subMenu
            compare(submenu.itemAt(0).text, "Move here")
            compare(submenu.itemAt(0).symbolName, "folder.fill")
            verify(submenu.itemAt(0).enabled)
            compare(submenu.itemAt(1).text, "Move Inner")
            verify(loneEntry, "a folder without sub-folders is a plain entry")
            verify(!loneEntry.enabled, "the selected folder is not offered")
            compare(loneEntry.symbolName, "folder.fill")

            submenu.itemAt(1).triggered()
            top.triggered()
            compare(chosen, [inner, ""])
            menu.close()
            libraryFolders.endSelection()
        }

        function test_zz_deletingADeckFromItsPageGoesBackToItsFolder() {
            const folderId = librarySupport.folder("Botany", "")
            const deckId = librarySupport.deck("Ferns", folderId)
            section.browserState.openFolder(folderId)
            section.browserState.openDeck(deckId)
            const deckPage = page().item
            compare(deckPage.objectName, "deckPage")
            waitForRendering(deckPage)
            child(deckPage, "deleteDeckButton").clicked()
            const alert = child(deckPage, "deckDeleteAlert")
            tryVerify(() => alert.opened)
            alert.press(0)
            tryCompare(page(), "objectName", "folderPage")
            compare(child(page(), "headerTitle").text, "Botany")
            compare(section.browserState.pageItemId, folderId)
            compare(libraryFolders.deckItem(deckId), undefined, "the deck went to the archive")
            section.browserState.navigateBack()
        }

        function test_6_importPreviewShowsOnlyWhatTheFileHolds() {
            // One deck outside any folder, nothing but basic cards: no zero lines, no conflict, no notes.
            let sheet = openPreview("acids.json", {
                isFolder: false, rootName: "Acids", deckCount: 1, cardCount: 0,
                deckSummaries: [{ id: "a", name: "Acids", path: "Acids", cardCount: 0, basicCount: 0, mcqCount: 0 }]
            })
            compare(sheet.title, "Import preview")
            compare(summaryRows(sheet), ["Deck: Acids", "Cards: 0"])
            compare(all(sheet.contentItem, "importDeckRow", []).map(row => row.path + " | " + row.detail),
                    ["Acids | 0 cards · 0 basic · 0 MCQ"])
            verify(!child(sheet.contentItem, "importConflictSection").visible)
            verify(!child(sheet.contentItem, "importNotesSection").visible)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !libraryImporter.hasSession, 5000, "Escape cancels")
            tryVerify(() => !sheet.opened)

            // A folder whose name is taken, with every count and notes of each severity; no decks listed.
            sheet = openPreview("lab.json", {
                isFolder: true, rootName: "Lab", deckCount: 12, cardCount: 1200, mcqCount: 3, formulaCount: 2,
                imageCount: 1, hasNameConflict: true, deckSummaries: [],
                warnings: [{ severity: "info", message: "Review history is not carried." },
                           { severity: "error", message: "One image could not be read." }]
            })
            compare(summaryRows(sheet), ["Folder: Lab", "Decks: 12", "Cards: 1200", "Multiple-choice: 3",
                                         "Formulas: 2", "Images: 1"])
            const decks = child(sheet.contentItem, "importDecksSection")
            verify(decks.visible)
            compare(child(decks, "formSectionHeader").text, "Decks")
            compare(all(sheet.contentItem, "importDeckRow", []).length, 0)
            const conflict = child(sheet.contentItem, "importNameConflict")
            verify(child(sheet.contentItem, "importConflictSection").visible)
            compare(conflict.text, "A folder named “\u2068Lab\u2069” already exists. It will be imported under a new name — nothing is overwritten.")
            compare(conflict.symbolName, "doc.on.doc")
            compare(child(child(sheet.contentItem, "importNotesSection"), "formSectionHeader").text, "Notes")
            const notes = all(sheet.contentItem, "importWarningRow", [])
            compare(notes.map(row => row.text), ["Review history is not carried.", "One image could not be read."])
            compare(notes[0].symbolName, "info.circle")
            compare(notes[0].symbolColor, Theme.accent)
            compare(notes[1].symbolName, "exclamationmark.triangle")
            compare(notes[1].symbolColor, Theme.warning)
            sheet.cancel()
            tryVerify(() => !libraryImporter.hasSession, 5000)

            // A deck whose name is taken: the conflict speaks of a deck.
            sheet = openPreview("acids2.json", { isFolder: false, rootName: "Acids", deckCount: 1, cardCount: 1,
                                                 hasNameConflict: true })
            compare(child(sheet.contentItem, "importNameConflict").text,
                    "A deck named “\u2068Acids\u2069” already exists. It will be imported under a new name — nothing is overwritten.")
            sheet.cancel()
            tryVerify(() => !libraryImporter.hasSession, 5000)
        }
    }

    Component {
        id: moveMenuComponent
        LibraryMoveMenu { folders: libraryFolders }
    }
    Component {
        id: archiveComponent
        ArchiveSection { width: 1000; height: 700; board: libraryArchive }
    }
    Component {
        id: refusingArchiveComponent
        ArchiveSection { width: 1000; height: 700; board: refusingArchive }
    }
    Component {
        id: paletteComponent
        SearchPaletteView { model: librarySearch }
    }

    TestCase {
        name: "ArchiveAndPalette"
        when: windowShown

        // Leaves the library and its archive empty for the browser's cases.
        function cleanup() {
            librarySupport.setStoreRefuses(false)
            librarySupport.archiveEverything()
            librarySupport.purgeBehindTheBoard()
            libraryArchive.reload()
        }

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            const lists = [item.data || item.children || [], item.contentItem ? [item.contentItem] : []]
            for (const list of lists)
                for (let i = 0; i < list.length; ++i) {
                    const found = list[i] !== item ? find(list[i], name) : null
                    if (found)
                        return found
                }
            return null
        }
        function child(item, name) {
            const found = find(item, name)
            verify(found, name)
            return found
        }

        function test_archiveRestoreOfAnItemPurgedElsewhereShowsTheArchiveAsItIs() {
            librarySupport.deck("Loose", "")
            librarySupport.archiveEverything()
            const archive = createTemporaryObject(archiveComponent, host)
            compare(child(archive, "archiveHeader").title, "Archive")
            verify(child(archive, "emptyArchiveButton").visible)
            verify(!child(archive, "archiveEmptyState").visible)
            verify(libraryArchive.items.length >= 1)
            compare(child(archive, "headerSubtitle").text, libraryArchive.countLine)

            // Emptied elsewhere: there is nothing left to restore, and the board shows the archive as it is.
            librarySupport.purgeBehindTheBoard()
            mouseClick(child(archive, "restoreButton"))
            tryVerify(() => child(archive, "archiveEmptyState").visible)
            compare(child(archive, "headerSubtitle").text, "Nothing deleted")
            verify(!child(archive, "emptyArchiveButton").visible)
            verify(!child(archive, "archiveErrorAlert").opened)
        }

        function test_archiveRefusedRestoreShowsTheErrorAndReloads() {
            librarySupport.archiveBehindRefusingBoard("Acids")
            const archive = createTemporaryObject(refusingArchiveComponent, host)
            compare(child(archive, "headerSubtitle").text, "1 item · 0 cards")
            librarySupport.archiveBehindRefusingBoard("Bases")
            librarySupport.setStoreRefuses(true)
            mouseClick(child(archive, "restoreButton"))
            const alert = child(archive, "archiveErrorAlert")
            tryVerify(() => alert.opened)
            compare(alert.title, "Could not complete action")
            compare(alert.message, "The library change could not be saved. Please try again.")
            compare(child(archive, "headerSubtitle").text, "2 items · 0 cards", "the board read the archive again")
            alert.press(0)
            compare(refusingArchive.errorMessage, "")
            librarySupport.setStoreRefuses(false)
        }

        // Each item once, though the tree reaches some through both their parent's data and children.
        function findAll(item, name, found, seen) {
            seen = seen || new Set()
            if (!item || seen.has(item))
                return found
            seen.add(item)
            if (item.objectName === name)
                found.push(item)
            const lists = [item.data || item.children || [], item.contentItem ? [item.contentItem] : []]
            for (const list of lists)
                for (let i = 0; i < list.length; ++i)
                    findAll(list[i], name, found, seen)
            return found
        }
        function selectedTitles(palette) {
            return findAll(palette, "paletteRow", []).filter(row => row.isSelected).map(row => row.modelData.title)
        }
        // The rows of "cardio": the card, the deck, the folder, in that order.
        function openCardioPalette() {
            librarySearch.clear()
            const palette = createTemporaryObject(paletteComponent, host)
            const field = child(palette, "universal_search_field")
            tryVerify(() => field.activeFocus, 5000, "the field takes the keyboard when the palette opens")
            for (const key of [Qt.Key_C, Qt.Key_A, Qt.Key_R, Qt.Key_D, Qt.Key_I, Qt.Key_O])
                keyClick(key)
            tryVerify(() => child(palette, "paletteResults").visible && findAll(palette, "paletteRow", []).length === 3)
            // Once the rows are those of the text in the field, Return opens the selected one.
            const state = child(palette, "searchPaletteState")
            tryVerify(() => state.rowToOpen().kind === "card")
            return palette
        }

        function test_paletteKeysMoveTheSelectionAndOpenIt() {
            librarySearch.clear()
            const deckId = librarySupport.deck("Cardiology", "")
            const cardId = librarySupport.card(deckId, "Cardiogenic shock")
            librarySupport.folder("Cardiology folder", "")

            let palette = openCardioPalette()
            const field = child(palette, "universal_search_field")
            compare(selectedTitles(palette), ["Cardiogenic shock"], "the selection starts on the first result")
            keyClick(Qt.Key_Down)
            compare(selectedTitles(palette), ["Cardiology"])
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down) // stops on the last
            compare(selectedTitles(palette), ["Cardiology folder"])
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Up)
            compare(selectedTitles(palette), ["Cardiogenic shock"])
            verify(field.activeFocus, "the field keeps the keyboard for typing")
            compare(field.text, "cardio")

            const cards = []
            const decks = []
            let closed = 0
            palette.openCard.connect((deck, card) => cards.push([deck, card]))
            palette.openDeck.connect((id) => decks.push(id))
            palette.closeRequested.connect(() => ++closed)
            keyClick(Qt.Key_Return)
            compare(cards, [[deckId, cardId]], "a card opens its deck with the card")
            compare(decks, [])
            compare(closed, 1)

            palette.destroy()
            palette = openCardioPalette()
            palette.openDeck.connect((id) => decks.push(id))
            palette.closeRequested.connect(() => ++closed)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Enter)
            compare(decks, [deckId])
            compare(closed, 2)

            // Escape closes and opens nothing.
            palette.destroy()
            palette = openCardioPalette()
            palette.openDeck.connect((id) => decks.push(id))
            palette.closeRequested.connect(() => ++closed)
            keyClick(Qt.Key_Escape)
            compare(closed, 3)
            compare(decks, [deckId])
        }

        function test_paletteReturnBeforeTheSearchSearchesRatherThanOpens() {
            librarySearch.clear()
            const deckId = librarySupport.deck("Cardiology", "")
            librarySupport.folder("Carbon", "")
            const palette = createTemporaryObject(paletteComponent, host)
            const field = child(palette, "universal_search_field")
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_C); keyClick(Qt.Key_A); keyClick(Qt.Key_R)
            keyClick(Qt.Key_Return) // searches "car" at once
            tryVerify(() => findAll(palette, "paletteRow", []).length === 2)
            compare(selectedTitles(palette), [findAll(palette, "paletteRow", [])[0].modelData.title])
            const decks = []
            palette.openDeck.connect((id) => decks.push(id))
            keyClick(Qt.Key_D) // "card": the rows listed are still those of "car"
            keyClick(Qt.Key_Return)
            compare(decks, [], "rows of an older text are not opened")
            tryVerify(() => findAll(palette, "paletteRow", []).length === 1)
            compare(selectedTitles(palette), ["Cardiology"])
            keyClick(Qt.Key_Return)
            compare(decks, [deckId])
        }

        function test_paletteSaysNoMatchesOnlyAfterTheSearch() {
            librarySearch.clear()
            const palette = createTemporaryObject(paletteComponent, host)
            const message = child(palette, "paletteMessage")
            compare(message.text, "Type to search everything you have written.")
            const field = child(palette, "universal_search_field")
            field.forceActiveFocus()
            keyClick(Qt.Key_Q); keyClick(Qt.Key_X); keyClick(Qt.Key_Z)
            compare(librarySearch.term, "qxz")
            // Between the keystrokes and the results the palette says it is searching, not to type.
            compare(message.text, "Searching…", "while the debounce is pending")
            tryCompare(message, "text", "Nothing matches that.")
            verify(child(palette, "clearButton").visible)

            librarySupport.deck("Thermodynamics", "")
            field.text = ""
            keyClick(Qt.Key_T); keyClick(Qt.Key_H); keyClick(Qt.Key_E); keyClick(Qt.Key_R)
            keyClick(Qt.Key_Return)
            tryVerify(() => child(palette, "paletteResults").visible)
            const title = child(palette, "paletteSectionTitle")
            compare(title.text, "DECKS")
            compare(child(palette, "paletteRowTitle").text, "Thermodynamics")
            const opened = []
            palette.openDeck.connect((id) => opened.push(id))
            let closed = 0
            palette.closeRequested.connect(() => ++closed)
            mouseClick(child(palette, "paletteRow"))
            compare(opened.length, 1)
            compare(closed, 1)
        }
    }
}
