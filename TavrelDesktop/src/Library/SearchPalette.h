#pragma once

// The command palette's screen state over the window's search view model: the 180 ms typing
// debounce, the results as the palette's sections and rows, and which of its states shows. The
// "no matches" state waits until a search of the text now in the field has finished; while one is
// pending or running and nothing is listed yet, the palette says it is searching. Searches run away
// from the main thread when the view model can. The keyboard works the results: a selection that
// starts on the first row of every new set of results, moved by the arrows while the field keeps
// the focus, and opened by Return.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class UniversalSearchViewModel;
struct StudyNoteSummary;

class SearchPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QString term READ term WRITE setTerm NOTIFY termChanged)
    Q_PROPERTY(bool isSearchPending READ isSearchPending NOTIFY isSearchPendingChanged)
    // A search of the text is waiting for the debounce or running.
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    // "noMatches", "results", "searching" or "prompt".
    Q_PROPERTY(QString resultsState READ resultsState NOTIFY resultsStateChanged)
    // [{title: "NOTES", kind: "note", rows: [{id, symbolName, title, subtitle, index}]}], in palette
    // order; `index` counts the rows across sections. A card's row also holds its `deckId`.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY sectionsChanged)
    // The selected row's `index`, or -1 while no row is listed.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)

public:
    static constexpr int debounceMilliseconds = 180;

    explicit SearchPalette(QObject *parent = nullptr);

    [[nodiscard]] UniversalSearchViewModel *model() const { return m_model; }
    void setModel(UniversalSearchViewModel *model);
    [[nodiscard]] QString term() const;
    // Sets the view model's text and schedules a search of it; the same text changes nothing.
    void setTerm(const QString &term);
    [[nodiscard]] bool isSearchPending() const { return m_debounce.isActive(); }
    [[nodiscard]] bool isSearching() const;
    [[nodiscard]] QString resultsState() const;
    [[nodiscard]] QVariantList sections() const;
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] int rowCount() const;

    // Moves the selection by `delta` rows, stopping at the first and the last.
    Q_INVOKABLE void moveSelection(int delta);
    // Selects the row of that index (a click on it, a row reached by Tab); out of range changes nothing.
    Q_INVOKABLE void selectRow(int index);
    // What Return opens: the selected row ({kind, id, deckId}) while the listed results are those of
    // the text in the field; else an empty map, and Return searches the text at once (`submit`).
    Q_INVOKABLE [[nodiscard]] QVariantMap rowToOpen() const;

    // Restarts the debounce; the search runs when it ends.
    Q_INVOKABLE void scheduleSearch();
    // Return: the pending search is dropped and the text searched at once.
    Q_INVOKABLE void submit();
    // The palette leaves the screen: the pending search is dropped, text and results stay.
    Q_INVOKABLE void cancelPendingSearch();
    Q_INVOKABLE void clear();

    // The second line of a note row: course, kind title and the first two tags, else the preview.
    [[nodiscard]] static QString noteSubtitle(const StudyNoteSummary &note);

signals:
    void modelChanged();
    void termChanged();
    void isSearchPendingChanged();
    void isSearchingChanged();
    void resultsStateChanged();
    void sectionsChanged();
    void selectedIndexChanged();

private:
    [[nodiscard]] QObject *modelObject() const;
    void setModelObject(QObject *model);
    void setPending(bool pending);
    // Whether the results are those of a search of the text now in the field.
    [[nodiscard]] bool resultsAreForCurrentTerm() const;
    void runDebouncedSearch();
    // Searches the text now in the field, off the main thread when the view model can.
    void search();
    // New results: the selection goes back to their first row.
    void resetSelection();

    UniversalSearchViewModel *m_model = nullptr;
    QTimer m_debounce;
    int m_selectedIndex = -1;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace tavrel
