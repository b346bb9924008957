/*
 * Gathers what the note inspector shows from a session and a cards model, and turns it into
 * variant maps for the interface. Signals from either source lead back to the rederive methods,
 * which notify only when their result differs. Properties and tags are read from the session on
 * each call. The link graph is kept instead: it is read on refresh(), after a title change or
 * after a note is made from a link, and refresh() puts the read off while links are not wanted.
 * While m_settingUp holds, the setters leave the deriving to componentComplete().
 */
#include "Notes/NoteSidePanelModel.h"

#include "Foundation/SentenceText.h"
#include "Foundation/Uuid.h"
#include "Notes/StudyNoteOutline.h"
#include "Notes/StudyNoteProperties.h"
#include "Notes/StudyNoteTag.h"

#include <QSet>
#include <QVariantMap>

#include <algorithm>

namespace tavrel {

namespace {

// Carries both names because removeTag() takes the normalized one and addSuggestedTag() the plain
// one; the "#" is for display only.
QVariantMap inspectorTagItem(const StudyNoteTag &tag)
{
    return QVariantMap{{QStringLiteral("name"), tag.name},
                       {QStringLiteral("normalizedName"), tag.normalizedName},
                       {QStringLiteral("text"), QStringLiteral("#") + tag.name}};
}

} // namespace

NoteSidePanelModel::NoteSidePanelModel(QObject *parent) : QObject(parent) {}

NoteSidePanelModel::NoteSidePanelModel(StudyNoteEditorSessionController *session, NoteCardsViewModel *cards,
                                       QObject *parent)
    : QObject(parent)
{
    setSession(session);
    setCards(cards);
}

NoteSidePanelModel::~NoteSidePanelModel() = default;

// Forgetting the title and the owed read keeps the old session's state from triggering a read for
// the new one. The links then stay empty until refresh() is called, since switching sessions does
// not read the graph by itself.
void NoteSidePanelModel::setSession(StudyNoteEditorSessionController *session)
{
    if (m_session == session)
        return;
    disconnect(m_sessionConnection);
    disconnect(m_blocksConnection);
    m_session = session;
    m_refreshedTitle.reset();
    m_graphOwed = false;
    attachSession();
    emit sessionChanged();
    // During setup the old links are cleared without graphChanged; componentComplete() announces
    // the note and refreshes once both sources are in place.
    if (m_settingUp) {
        m_graph = StudyNoteLinkGraph::empty();
        m_linkItems.clear();
        m_backlinkItems.clear();
        return;
    }
    emit noteChanged();
    setGraph(StudyNoteLinkGraph::empty());
    rederiveOutline();
}

void NoteSidePanelModel::setCards(NoteCardsViewModel *cards)
{
    if (m_cards == cards)
        return;
    disconnect(m_cardsConnection);
    m_cards = cards;
    attachCards();
    emit cardsChanged();
    if (m_settingUp)
        return;
    // The outline depends on the cards as well, because each row shows its section's card count.
    rederiveStudy();
    rederiveOutline();
}

void NoteSidePanelModel::componentComplete()
{
    // Cleared before anything is emitted, so a handler that sets a session or cards from here on
    // gets the full update instead of the setup shortcut.
    m_settingUp = false;
    // Made with the inspector: it comes on screen now. The outline first: a long one may hold the
    // links back before the refresh would read them.
    emit noteChanged();
    rederiveStudy();
    rederiveOutline();
    refresh();
}

void NoteSidePanelModel::attachSession()
{
    if (!m_session)
        return;
    m_sessionConnection = connect(m_session.data(), &StudyNoteEditorSessionController::changed, this,
                                  &NoteSidePanelModel::sessionAnnounced);
    // Typing moves headings, never tags or properties.
    m_blocksConnection = connect(m_session.data(), &StudyNoteEditorSessionController::blocksChanged, this,
                                 &NoteSidePanelModel::rederiveOutline);
}

void NoteSidePanelModel::attachCards()
{
    // Passing this as the context object makes Qt drop the lambda's connection when the model is
    // destroyed.
    if (m_cards)
        m_cardsConnection = connect(m_cards.data(), &NoteCardsViewModel::cardsChanged, this, [this] {
            rederiveStudy();
            rederiveOutline();
        });
}

void NoteSidePanelModel::sessionAnnounced()
{
    // Only a title other than the one the graph was read under reads it again: other notes link here
    // by title.
    if (m_refreshedTitle && *m_refreshedTitle != title())
        refresh();
    emit noteChanged();
    rederiveOutline();
}

// --- Figures ---------------------------------------------------------------------------------

QString NoteSidePanelModel::masteredPercentText(const StudyNoteStudyState &state)
{
    // No cards gives no text rather than "0%", and keeps the division below from dividing by zero.
    if (state.cardCount <= 0)
        return QString();
    // Integer division rounds down: 2 of 3 gives 200 / 3 = 66, and 199 of 200 gives 99, so "100%"
    // does not appear while a card is still unmastered.
    const std::int64_t percent = state.masteredCount * 100 / state.cardCount;
    return QString::number(percent) + QLatin1Char('%');
}

int NoteSidePanelModel::outlineIndent(qint64 level)
{
    // Level 1 sits at the margin and level 3 is two steps in. Levels outside 1 to 6 are clamped,
    // so 0 gets no indent and 9 gets the five steps of level 6.
    return static_cast<int>(std::clamp<qint64>(level, 1, 6) - 1) * outlineIndentPerLevel;
}

QString NoteSidePanelModel::backlinksHint(const QString &title)
{
    // An untitled note would leave the brackets in the hint empty, so a placeholder goes between
    // them.
    const QString named = title.isEmpty() ? QStringLiteral("this note") : isolatedUserText(title);
    return QStringLiteral("Nothing links here yet. Write [[") + named + QStringLiteral("]] in another note to make a link.");
}

void NoteSidePanelModel::rederiveStudy()
{
    // Without a cards model the empty state takes over, so figures from a removed model do not
    // linger.
    const StudyNoteStudyState state = m_cards ? m_cards->studyState() : StudyNoteStudyState::empty();
    if (state == m_study)
        return;
    m_study = state;
    emit studyChanged();
}

// Rebuilds all rows from the session each time. Without cards every count is 0, but the sections
// are still listed.
void NoteSidePanelModel::rederiveOutline()
{
    QVariantList rows;
    if (m_session) {
        const QList<StudyNoteSection> sections = m_session->outlineSections();
        rows.reserve(sections.size());
        for (const StudyNoteSection &section : sections) {
            std::int64_t count = 0;
            if (m_cards) {
                // The count covers the cards tied to the blocks StudyNoteOutline assigns to this
                // section, collected into a set for the lookup.
                const QList<QUuid> blockIDs = StudyNoteOutline::blockIDs(section.id, sections);
                count = m_cards->studyState(QSet<QUuid>(blockIDs.cbegin(), blockIDs.cend())).cardCount;
            }
            rows.append(QVariantMap{
                {QStringLiteral("id"), uuidUpperText(section.id)},
                {QStringLiteral("title"), section.title.isEmpty() ? QStringLiteral("Untitled section") : section.title},
                {QStringLiteral("level"), static_cast<int>(section.level)},
                {QStringLiteral("indent"), outlineIndent(section.level)},
                {QStringLiteral("cardCount"), static_cast<int>(count)},
            });
        }
    }
    // This runs on every blocksChanged, so the comparison keeps typing that alters no title,
    // level, id or count from making the view rebuild its list.
    if (rows == m_outlineRows)
        return;
    m_outlineRows = std::move(rows);
    emit outlineChanged();
}

// --- The note --------------------------------------------------------------------------------

QString NoteSidePanelModel::title() const { return m_session ? m_session->title() : QString(); }

// No session counts as empty, matching propertyRows(), which then returns no rows.
bool NoteSidePanelModel::propertiesEmpty() const { return !m_session || m_session->properties().isEmpty(); }

QVariantList NoteSidePanelModel::propertyRows() const
{
    QVariantList rows;
    if (!m_session)
        return rows;
    for (const StudyNotePropertyRow &row : m_session->properties().displayRows())
        rows.append(QVariantMap{{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value}});
    return rows;
}

QVariantList NoteSidePanelModel::tags() const
{
    QVariantList items;
    if (m_session)
        for (const StudyNoteTag &tag : m_session->tags())
            items.append(inspectorTagItem(tag));
    return items;
}

QVariantList NoteSidePanelModel::suggestions() const
{
    QVariantList items;
    // mid() copes with a list shorter than the limit and simply returns all of it.
    if (m_session)
        for (const StudyNoteTag &tag : m_session->tagSuggestions().mid(0, shownSuggestionLimit))
            items.append(inspectorTagItem(tag));
    return items;
}

// --- Tags ------------------------------------------------------------------------------------

bool NoteSidePanelModel::isAddableTagText(const QString &fieldText)
{
    return std::any_of(fieldText.cbegin(), fieldText.cend(),
                       [](QChar character) { return character != QLatin1Char(' ') && character != QLatin1Char('\t'); });
}

// Returns true when the text was handed to the session, which does not say whether the tag was
// new. " exam " is passed on as "exam"; blank text or a missing session gives false.
bool NoteSidePanelModel::commitNewTag(const QString &fieldText)
{
    const QString trimmed = fieldText.trimmed();
    if (trimmed.isEmpty() || !m_session)
        return false;
    m_session->addTag(trimmed);
    return true;
}

void NoteSidePanelModel::addSuggestedTag(const QString &name)
{
    if (m_session)
        m_session->addTag(name);
}

void NoteSidePanelModel::removeTag(const QString &normalizedName)
{
    if (m_session)
        m_session->removeTag(normalizedName);
}

// --- Outline ---------------------------------------------------------------------------------

std::optional<QUuid> NoteSidePanelModel::sectionID(const QString &text) const
{
    // QUuid turns malformed text into the null id, so one test rejects both bad text and a null
    // id. Parsing ignores letter case, so the upper-case ids of the outline rows come back
    // unchanged in value.
    const QUuid id(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

void NoteSidePanelModel::revealSection(const QString &sectionId)
{
    if (const std::optional<QUuid> id = sectionID(sectionId); id && m_session)
        m_session->revealBlock(*id);
}

QStringList NoteSidePanelModel::sectionBlockIds(const QString &sectionId) const
{
    QStringList ids;
    const std::optional<QUuid> id = sectionID(sectionId);
    if (!id || !m_session)
        return ids;
    for (const QUuid &blockID : StudyNoteOutline::blockIDs(*id, m_session->outlineSections()))
        ids.append(uuidUpperText(blockID));
    return ids;
}

// --- Links -----------------------------------------------------------------------------------

void NoteSidePanelModel::refresh()
{
    // The cards are reloaded even when links are not wanted; only the graph read can be put off.
    if (!m_session)
        return;
    if (m_cards)
        m_cards->reload();
    readGraph();
}

void NoteSidePanelModel::setLinksWanted(bool wanted)
{
    if (m_linksWanted == wanted)
        return;
    m_linksWanted = wanted;
    emit linksWantedChanged();
    // Reads only if a refresh was put off in the meantime. Showing the links again without one
    // keeps the graph already held, and during setup componentComplete() does the refresh anyway.
    if (m_linksWanted && m_graphOwed && !m_settingUp)
        readGraph();
}

void NoteSidePanelModel::readGraph()
{
    if (!m_session)
        return;
    // Records the debt and settles it in one step. Three refreshes with the links hidden leave one
    // owed read, which setLinksWanted(true) makes; a read that goes ahead clears the flag.
    m_graphOwed = !m_linksWanted;
    if (m_graphOwed)
        return;
    // Stored before setGraph() emits, so a session announcement set off by a graphChanged handler
    // is compared with the title of this read.
    m_refreshedTitle = title();
    setGraph(m_session->linkGraph());
}

// Keeps the graph next to the maps built from it, because openLink() finds the full link again by
// the id in its map. graphChanged goes out on every call, even for an equal graph.
void NoteSidePanelModel::setGraph(StudyNoteLinkGraph graph)
{
    m_graph = std::move(graph);
    m_linkItems.clear();
    for (const StudyNoteOutgoingLink &link : m_graph.outgoing) {
        const bool broken = link.isBroken();
        m_linkItems.append(QVariantMap{
            {QStringLiteral("id"), link.id()},
            {QStringLiteral("label"), link.reference.displayLabel()},
            {QStringLiteral("section"), link.reference.section.value_or(QString())},
            {QStringLiteral("isBroken"), broken},
            {QStringLiteral("help"), broken ? QStringLiteral("Create “") + isolatedUserText(link.reference.target) + QStringLiteral("”")
                                            : QStringLiteral("Open note")},
        });
    }
    m_backlinkItems.clear();
    for (const StudyNoteBacklink &link : m_graph.backlinks)
        m_backlinkItems.append(QVariantMap{
            {QStringLiteral("id"), link.id()},
            {QStringLiteral("sourceNoteId"), link.sourceNoteID.toString(QUuid::WithoutBraces)},
            {QStringLiteral("title"), link.sourceTitle.isEmpty() ? QStringLiteral("Untitled note") : link.sourceTitle},
            {QStringLiteral("context"), link.context},
        });
    emit graphChanged();
}

void NoteSidePanelModel::openLink(const QString &linkId)
{
    const auto found = std::find_if(m_graph.outgoing.cbegin(), m_graph.outgoing.cend(),
                                    [&linkId](const StudyNoteOutgoingLink &link) { return link.id() == linkId; });
    // An id from an older graph may no longer be found; the click is then ignored.
    if (found == m_graph.outgoing.cend() || !m_session)
        return;
    if (!found->isBroken()) {
        // Relies on a link that is not broken having a target id, since the optional is
        // dereferenced without a check.
        emit openNoteRequested(found->targetNoteID->toString(QUuid::WithoutBraces));
        return;
    }
    // Held apart: the graph is replaced below.
    const QString target = found->reference.target;
    const std::optional<QUuid> created = m_session->createNoteFromLink(target);
    // If no note was created, nothing is opened and the link stays listed as it was.
    if (!created)
        return;
    // Opening a note may replace the page, and this inspector with it.
    QPointer<NoteSidePanelModel> self(this);
    emit openNoteRequested(created->toString(QUuid::WithoutBraces));
    // Directly connected handlers have already run when emit returns, so this object may be gone.
    // self is tested first because m_session is a member and must not be touched in that case.
    if (!self || !m_session)
        return;
    // Read straight from the session, without readGraph(), so the links are updated for the
    // created note even when m_linksWanted is false.
    setGraph(m_session->linkGraph());
}

} // namespace tavrel
