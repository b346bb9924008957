#pragma once

// What the note inspector beside an open note shows, read afresh from the note's editor session and
// its cards view model whenever either announces a change: the study figures, the properties as
// rows, the tags and the tags other notes use, the outline with each section's cards, and the links
// written in the note and those into it. The link graph alone is read only when the inspector comes
// on screen (refresh; or later, once the links are wanted), when the note's title changes afterwards
// and after a broken link became a note. Every change goes through the session; opening a note is asked of the page.
//
// Main thread only. The session and the cards view model belong to the page and outlive the model.

#include "Notes/NoteCardUseCases.h"
#include "Notes/StudyNoteLinkIndex.h"
// Complete for the properties of those types and the guarded pointers.
#include "ViewModels/Notes/NoteCardsViewModel.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrel {

class NoteSidePanelModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(tavrel::StudyNoteEditorSessionController *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(tavrel::NoteCardsViewModel *cards READ cards WRITE setCards NOTIFY cardsChanged)

    Q_PROPERTY(QString title READ title NOTIFY noteChanged)

    // Study: the figures of every card made from the note; the percentage is empty without cards.
    Q_PROPERTY(int cardCount READ cardCount NOTIFY studyChanged)
    Q_PROPERTY(int masteredCount READ masteredCount NOTIFY studyChanged)
    Q_PROPERTY(int dueCount READ dueCount NOTIFY studyChanged)
    Q_PROPERTY(int weakCount READ weakCount NOTIFY studyChanged)
    Q_PROPERTY(QString masteredPercentText READ masteredPercentText NOTIFY studyChanged)

    // Properties as {label, value} rows; empty properties show a hint instead.
    Q_PROPERTY(bool propertiesEmpty READ propertiesEmpty NOTIFY noteChanged)
    Q_PROPERTY(QVariantList propertyRows READ propertyRows NOTIFY noteChanged)

    // Tags as {name, normalizedName, text ("#" and the name)}; the suggestions the same, at most
    // `shownSuggestionLimit` of them.
    Q_PROPERTY(QVariantList tags READ tags NOTIFY noteChanged)
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY noteChanged)

    // One row per heading in document order: {id (upper-case section id), title ("Untitled section"
    // when empty), level, indent (points the title moves in), cardCount (of the section and the
    // sections nested below it)}.
    Q_PROPERTY(QVariantList outlineRows READ outlineRows NOTIFY outlineChanged)

    // Links written in the note: {id, label, section (empty when none), isBroken, help}.
    Q_PROPERTY(QVariantList links READ links NOTIFY graphChanged)
    // Links from other notes: {id, sourceNoteId, title ("Untitled note" when empty), context}.
    Q_PROPERTY(QVariantList backlinks READ backlinks NOTIFY graphChanged)
    // What Referenced by says while nothing links here.
    Q_PROPERTY(QString backlinksHint READ backlinksHint NOTIFY noteChanged)
    // Whether the link graph is read now (true unless told otherwise). While false a refresh leaves
    // it to be read once it is wanted again: the inspector holds the links back while a long outline
    // keeps them below its view, so a long note's first frame reads no graph.
    Q_PROPERTY(bool linksWanted READ linksWanted WRITE setLinksWanted NOTIFY linksWantedChanged)

public:
    static constexpr int shownSuggestionLimit = 6;
    // Points a heading's title moves in per level below the first.
    static constexpr int outlineIndentPerLevel = 10;

    explicit NoteSidePanelModel(QObject *parent = nullptr);
    NoteSidePanelModel(StudyNoteEditorSessionController *session, NoteCardsViewModel *cards, QObject *parent = nullptr);
    ~NoteSidePanelModel() override;

    // Made by QML, the model derives once, after both inputs are set, and refreshes: the inspector
    // that makes it comes on screen.
    void classBegin() override { m_settingUp = true; }
    void componentComplete() override;

    [[nodiscard]] StudyNoteEditorSessionController *session() const { return m_session; }
    void setSession(StudyNoteEditorSessionController *session);
    [[nodiscard]] NoteCardsViewModel *cards() const { return m_cards; }
    void setCards(NoteCardsViewModel *cards);

    // m × 100 / c in whole numbers, rounded down, and "%": 1 of 3 gives "33%", 29 of 100 "29%"
    // (a floating-point quotient would give 28); empty without cards.
    [[nodiscard]] static QString masteredPercentText(const StudyNoteStudyState &state);
    [[nodiscard]] static int outlineIndent(qint64 level);
    // The hint for a note nothing links to, naming the note's title ("this note" when empty).
    [[nodiscard]] static QString backlinksHint(const QString &title);

    [[nodiscard]] QString title() const;
    [[nodiscard]] const StudyNoteStudyState &studyState() const { return m_study; }
    [[nodiscard]] int cardCount() const { return static_cast<int>(m_study.cardCount); }
    [[nodiscard]] int masteredCount() const { return static_cast<int>(m_study.masteredCount); }
    [[nodiscard]] int dueCount() const { return static_cast<int>(m_study.dueCount); }
    [[nodiscard]] int weakCount() const { return static_cast<int>(m_study.weakCount); }
    [[nodiscard]] QString masteredPercentText() const { return masteredPercentText(m_study); }
    [[nodiscard]] bool propertiesEmpty() const;
    [[nodiscard]] QVariantList propertyRows() const;
    [[nodiscard]] QVariantList tags() const;
    [[nodiscard]] QVariantList suggestions() const;
    [[nodiscard]] const QVariantList &outlineRows() const { return m_outlineRows; }
    [[nodiscard]] const StudyNoteLinkGraph &graph() const { return m_graph; }
    [[nodiscard]] const QVariantList &links() const { return m_linkItems; }
    [[nodiscard]] const QVariantList &backlinks() const { return m_backlinkItems; }
    [[nodiscard]] QString backlinksHint() const { return backlinksHint(title()); }

    [[nodiscard]] bool linksWanted() const { return m_linksWanted; }
    void setLinksWanted(bool wanted);

    // Reloads the cards and reads the link graph again (or, while the links are not wanted, once they
    // are): when the inspector comes on screen (made in C++, the model waits for this call).
    Q_INVOKABLE void refresh();

    // Whether the add button may add the field's text: something besides spaces and tabs (a line
    // break counts as something here, though the commit trims it).
    [[nodiscard]] static bool isAddableTagText(const QString &fieldText);
    Q_INVOKABLE bool canAddTag(const QString &fieldText) const { return isAddableTagText(fieldText); }
    // Adds the field's text, trimmed, as a tag; true when the field is to be emptied, which it is
    // also when the session refused the tag (a duplicate or an invalid name): nothing is shown for a
    // refusal. False, adding nothing, when only white space was typed.
    Q_INVOKABLE bool commitNewTag(const QString &fieldText);
    Q_INVOKABLE void addSuggestedTag(const QString &name);
    Q_INVOKABLE void removeTag(const QString &normalizedName);

    // Asks the editor to scroll to the section's heading.
    Q_INVOKABLE void revealSection(const QString &sectionId);
    // The section's blocks and those of the sections nested below it, as upper-case ids.
    Q_INVOKABLE QStringList sectionBlockIds(const QString &sectionId) const;

    // Follows a link of the Links section: asks the page to open its note; a broken link's note is
    // made first (nothing happens when that failed: the session says why), then the graph is read
    // again, in which the link now resolves.
    Q_INVOKABLE void openLink(const QString &linkId);

signals:
    void sessionChanged();
    void cardsChanged();
    void noteChanged();
    void studyChanged();
    void outlineChanged();
    void graphChanged();
    void linksWantedChanged();
    // The page opens that note.
    void openNoteRequested(const QString &noteId);

private:
    void attachSession();
    void attachCards();
    // The session announced a change: everything read again; a new title reads the graph too.
    void sessionAnnounced();
    void rederiveStudy();
    void rederiveOutline();
    // The graph read under the current title, or left owed while the links are not wanted.
    void readGraph();
    // The graph replaced: its rows made once for every read.
    void setGraph(StudyNoteLinkGraph graph);
    [[nodiscard]] std::optional<QUuid> sectionID(const QString &text) const;

    bool m_settingUp = false;
    QPointer<StudyNoteEditorSessionController> m_session;
    QPointer<NoteCardsViewModel> m_cards;
    QMetaObject::Connection m_sessionConnection;
    QMetaObject::Connection m_blocksConnection;
    QMetaObject::Connection m_cardsConnection;
    StudyNoteStudyState m_study;
    QVariantList m_outlineRows;
    StudyNoteLinkGraph m_graph;
    QVariantList m_linkItems;
    QVariantList m_backlinkItems;
    // The title the graph was last read under; none before the first read.
    std::optional<QString> m_refreshedTitle;
    bool m_linksWanted = true;
    // A refresh found the links unwanted: the graph is read once they are wanted.
    bool m_graphOwed = false;
};

} // namespace tavrel
