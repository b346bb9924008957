/*
 * Turns one side of a conflict into rows for display. side() picks a branch by kind, reads the
 * payload through small helpers that answer none for a missing or wrongly typed member, and
 * collects rows in a ConflictFieldList, whose add() drops blank values. Where no row results, JSON
 * is kept instead if there is some. title() and kindLabel() supply names, and changedFieldsOnly()
 * compares two finished sides by label, so label texts act as keys as well as captions.
 */
#include "Sync/Conflicts/SyncConflictPresenter.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/SentenceText.h"
#include "Sync/Protocol/ContentSyncMapper.h"

#include <QHash>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>

namespace tavrel::SyncConflictPresenter {

namespace {

// Stands in for a payload that is missing or not an object, so that side() can read members
// without checking first. The static lives until the program ends, which keeps the returned
// reference valid.
const JSONValue &conflictEmptyObject()
{
    static const JSONValue empty = JSONValue::object({});
    return empty;
}

// The member's text when it is a JSON string; any other type counts as absent.
std::optional<QString> conflictText(const JSONValue &object, const char *key)
{
    const JSONValue *member = object.member(QString::fromLatin1(key));
    return member ? member->stringValue() : std::nullopt;
}

std::optional<std::int64_t> conflictWhole(const JSONValue &object, const char *key)
{
    const JSONValue *member = object.member(QString::fromLatin1(key));
    return member ? member->intValue() : std::nullopt;
}

// The first eight hex digits in upper case, the part before the first hyphen: an id starting
// 3f2a91bc- becomes 3F2A91BC. It is for reading only, as two ids can share these digits.
QString conflictShortForm(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper().left(8);
}

// A text that reads as an identifier, for the "Deck" and "Plan" labels.
std::optional<QUuid> conflictUuid(const QString &text)
{
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

// Pretty-printed with sorted keys; none when the value cannot be written.
std::optional<QString> conflictPrettyJSON(const std::optional<JSONValue> &value)
{
    if (!value)
        return std::nullopt;
    try {
        // dump() throws on strings that are not valid UTF-8; the catch turns this into none, so
        // the caller gets a side without JSON instead of an exception.
        return QString::fromStdString(value->toJSON().dump(2));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Fields in order; the blank rule drops a value that is empty once white space is trimmed.
class ConflictFieldList {
public:
    // Only the test uses the trimmed text; the value is stored with its own white space.
    void add(const QString &label, const std::optional<QString> &value)
    {
        if (value && !value->trimmed().isEmpty())
            fields.append(Field{label, *value});
    }
    // Adds a row in every case, so folders, decks and cards are never without fields and do not
    // reach the raw JSON fallback at the end of side().
    void parent(const QString &label, const std::optional<QUuid> &parentID)
    {
        fields.append(Field{label, parentID ? conflictShortForm(*parentID) : QStringLiteral("Top level")});
    }
    void order(const std::optional<QString> &position)
    {
        if (position && !position->isEmpty())
            fields.append(Field{QStringLiteral("Order"), *position});
    }
    void archived(const JSONValue &payload)
    {
        const std::optional<QString> archivedAt = conflictText(payload, "archivedAt");
        if (archivedAt && !archivedAt->isEmpty())
            fields.append(Field{QStringLiteral("Archived"), *archivedAt});
    }

    QList<Field> fields;
};

// The first choice when it is text (even blank), else the second.
std::optional<QString> conflictTextOr(const JSONValue &object, const char *first, const char *second)
{
    if (auto text = conflictText(object, first))
        return text;
    return conflictText(object, second);
}

// Text for one setting value: true gives "On", 20 gives "20". Arrays and objects have none, so
// add() drops their row and the deck summary skips them.
std::optional<QString> conflictScalarText(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::string: return value.stringValue();
    case JSONValue::Kind::integer:
    case JSONValue::Kind::number:
        // A number beyond the whole range (or not finite) has no text rather than a wrong one.
        if (const auto whole = value.intValue())
            return QString::number(*whole);
        return std::nullopt;
    case JSONValue::Kind::boolean:
        return value.boolValue().value_or(false) ? QStringLiteral("On") : QStringLiteral("Off");
    default: return std::nullopt;
    }
}

// Several names map to one label: sessionSize, maxCardsPerSession and cardsPerSession all read
// "Cards per session". A payload holding two of them can yield two rows with the same label, which
// changedFieldsOnly() has to allow for. A name not in the table is its own label, so it still
// shows.
QString conflictSettingsLabel(const QString &name)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("sessionSize"), QStringLiteral("Cards per session")},
        {QStringLiteral("maxCardsPerSession"), QStringLiteral("Cards per session")},
        {QStringLiteral("cardsPerSession"), QStringLiteral("Cards per session")},
        {QStringLiteral("newCardsPerDay"), QStringLiteral("New cards per day")},
        {QStringLiteral("maxNewCardsPerSession"), QStringLiteral("New cards per day")},
        {QStringLiteral("shuffle"), QStringLiteral("Shuffle")},
        {QStringLiteral("shuffleCards"), QStringLiteral("Shuffle")},
        {QStringLiteral("cardOrder"), QStringLiteral("Order")},
        {QStringLiteral("preset"), QStringLiteral("Mode")},
        {QStringLiteral("repeatIncorrect"), QStringLiteral("Repeat incorrect")},
        {QStringLiteral("includeDueCards"), QStringLiteral("Include due cards")},
        {QStringLiteral("includeNewCards"), QStringLiteral("Include new cards")},
        {QStringLiteral("reviewMode"), QStringLiteral("Review mode")},
        {QStringLiteral("fontSize"), QStringLiteral("Font size")},
        {QStringLiteral("autoFlipSeconds"), QStringLiteral("Auto-flip")},
        {QStringLiteral("orientation"), QStringLiteral("Orientation")},
        {QStringLiteral("showAnswerPreview"), QStringLiteral("Answer preview")},
        {QStringLiteral("theme"), QStringLiteral("Theme")},
    };
    return labels.value(name, name);
}

std::optional<QString> conflictJoined(const QStringList &parts)
{
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

// One deck's settings on a single line, for example "Shuffle: On · Font size: 18", with the parts
// in the order the object is iterated. Members without a scalar text are left out. A value that is
// not an object is treated as a scalar itself.
std::optional<QString> conflictDeckSettingsText(const JSONValue &value)
{
    const JSONValue::Object *object = value.objectValue();
    if (!object)
        return conflictScalarText(value);
    QStringList parts;
    for (const auto &[name, member] : *object)
        if (const auto text = conflictScalarText(member))
            parts << conflictSettingsLabel(name) + QStringLiteral(": ") + *text;
    return conflictJoined(parts);
}

// Joins the parts that are present: a plan with only maximumNewCardsPerDay 10 and isEnabled false
// gives "10 new/day · off".
std::optional<QString> conflictPlanText(const JSONValue &plan)
{
    QStringList parts;
    if (const auto examDate = conflictText(plan, "examDate"))
        parts << *examDate;
    if (const auto newPerDay = conflictWhole(plan, "maximumNewCardsPerDay"))
        parts << QString::number(*newPerDay) + QStringLiteral(" new/day");
    if (const auto reviewsPerDay = conflictWhole(plan, "maximumReviewsPerDay"))
        parts << countedNoun(*reviewsPerDay, QStringLiteral("review")) + QStringLiteral("/day");
    // The mark needs a real boolean false; a missing member, true or another type adds nothing.
    const JSONValue *enabled = plan.member(QStringLiteral("isEnabled"));
    if (enabled && enabled->kind() == JSONValue::Kind::boolean && !enabled->boolValue().value_or(true))
        parts << QStringLiteral("off");
    return conflictJoined(parts);
}

// Flattens the daily goal, the session settings, the settings of each deck and the study plans
// into one list. A part that is missing or of the wrong type is passed over, and the rest still
// shows.
void conflictSettingsFields(ConflictFieldList &list, const JSONValue &payload)
{
    if (const auto goal = conflictWhole(payload, "dailyGoal"))
        list.fields.append(Field{QStringLiteral("Daily goal"), countedNoun(*goal, QStringLiteral("card"))});
    if (const JSONValue *session = payload.member(QStringLiteral("studySessionSettings"))) {
        if (const JSONValue::Object *object = session->objectValue())
            for (const auto &[name, member] : *object)
                list.add(conflictSettingsLabel(name), conflictScalarText(member));
    }
    if (const JSONValue *decks = payload.member(QStringLiteral("deckStudySettings"))) {
        if (const JSONValue::Object *object = decks->objectValue())
            for (const auto &[name, member] : *object) {
                // The object is keyed by deck id, which is shortened for the label; a key that is
                // not an identifier is shown whole.
                const auto id = conflictUuid(name);
                list.add(QStringLiteral("Deck ") + (id ? conflictShortForm(*id) : name), conflictDeckSettingsText(member));
            }
    }
    if (const JSONValue *plans = payload.member(QStringLiteral("studyPlans"))) {
        if (const JSONValue::Array *array = plans->arrayValue())
            for (const JSONValue &plan : *array) {
                if (!plan.objectValue())
                    continue;
                // The scope's id wins over deckID. A plan with neither is skipped, as nothing
                // would say what it belongs to.
                std::optional<QString> reference;
                if (const JSONValue *scope = plan.member(QStringLiteral("scope")); scope && scope->objectValue())
                    reference = conflictText(*scope, "id");
                if (!reference)
                    reference = conflictText(plan, "deckID");
                if (!reference)
                    continue;
                // A reference that is not an identifier leaves the bare label "Plan", so several
                // such plans share one label.
                const auto id = conflictUuid(*reference);
                list.add(id ? QStringLiteral("Plan ") + conflictShortForm(*id) : QStringLiteral("Plan"),
                         conflictPlanText(plan));
            }
    }
}

// Strings and objects with a text "name" for a card; only the objects for a note.
std::optional<QString> conflictTagNames(const JSONValue &payload, bool acceptsStrings)
{
    const JSONValue *tags = payload.member(QStringLiteral("tags"));
    const JSONValue::Array *array = tags ? tags->arrayValue() : nullptr;
    // An empty array gives none, while an array whose items all lack a usable name gives an empty
    // string; add() drops both.
    if (!array || array->empty())
        return std::nullopt;
    QStringList names;
    for (const JSONValue &tag : *array) {
        if (acceptsStrings && tag.kind() == JSONValue::Kind::string)
            names << tag.stringValue().value_or(QString());
        else if (const auto name = conflictText(tag, "name"); name && tag.objectValue())
            names << *name;
    }
    return names.join(QStringLiteral(", "));
}

// The card document of a "note" payload; none when it is missing or does not read.
std::optional<CardContentDocument> conflictCardDocument(const std::optional<JSONValue> &payload)
{
    if (!payload || !payload->objectValue())
        return std::nullopt;
    const JSONValue *document = payload->member(QStringLiteral("document"));
    if (!document)
        return std::nullopt;
    // The member is written back to text because the reader takes JSON text. A document it rejects
    // by throwing counts as none, and side() then shows the payload's JSON.
    try {
        return CardContentDocument::fromJSONText(document->toJSONText());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

// Works in the order of its checks: a deletion, the two kinds that return early, the chain of
// kinds that fill the shared list, and last the JSON fallback. Rows appear in the order of the
// calls on the list. A kind added here also needs an entry in kindLabel(), or its raw name is
// shown.
Side side(const QString &kind, const std::optional<JSONValue> &payload, const std::optional<QUuid> &parentID,
          const std::optional<QString> &position, bool isDeleted)
{
    if (isDeleted)
        return Side{true, {}, std::nullopt, 0};
    // Both choices are lvalues, so this binds to the payload or to the static empty object without
    // a copy, and the reference stays valid for the whole call.
    const JSONValue &object = payload && payload->objectValue() ? *payload : conflictEmptyObject();
    ConflictFieldList list;
    Side result;

    if (kind == u"note") {
        const std::optional<CardContentDocument> document = conflictCardDocument(payload);
        if (!document)
            return Side{false, {}, conflictPrettyJSON(payload), 0};
        list.add(QStringLiteral("Front"), document->front.plainText());
        list.add(QStringLiteral("Back"), document->back.plainText());
        list.parent(QStringLiteral("Deck"), parentID);
        list.order(position);
        result.fields = list.fields;
        result.mediaCount = int(document->front.attachmentIDs().size() + document->back.attachmentIDs().size());
        return result;
    }
    if (kind == u"studyNoteBlock") {
        // Only the block member is written out; what surrounds it in the payload is not shown.
        // With no block the side stays empty, without falling back to the whole payload.
        const JSONValue *block = payload ? payload->member(QStringLiteral("block")) : nullptr;
        return Side{false, {}, block ? conflictPrettyJSON(*block) : std::nullopt, 0};
    }

    if (kind == u"folder") {
        list.add(QStringLiteral("Name"), conflictText(object, "name"));
        list.add(QStringLiteral("Icon"), conflictText(object, "symbolName"));
        list.add(QStringLiteral("Colour"), conflictText(object, "accent"));
        list.parent(QStringLiteral("Inside"), parentID);
        list.order(position);
        list.archived(object);
    } else if (kind == u"deck") {
        list.add(QStringLiteral("Title"), conflictText(object, "title"));
        list.add(QStringLiteral("Subtitle"), conflictText(object, "subtitle"));
        list.add(QStringLiteral("Icon"), conflictText(object, "symbolName"));
        list.add(QStringLiteral("Colour"), conflictText(object, "accent"));
        list.parent(QStringLiteral("Folder"), parentID);
        list.order(position);
        list.archived(object);
    } else if (kind == u"card") {
        list.add(QStringLiteral("Type"), conflictText(object, "type"));
        list.add(QStringLiteral("Direction"), conflictText(object, "direction"));
        list.add(QStringLiteral("Tags"), conflictTagNames(object, true));
        // Ordinal 0 gets no row, the same as a missing one; ordinal 2 shows "2".
        if (const auto ordinal = conflictWhole(object, "templateOrdinal"); ordinal && *ordinal > 0)
            list.add(QStringLiteral("Template"), QString::number(*ordinal));
        list.parent(QStringLiteral("Deck"), parentID);
        list.order(position);
        result.mediaCount = int(ContentSyncMapper::attachmentIDs(payload).size());
    } else if (kind == u"settings") {
        conflictSettingsFields(list, object);
    } else if (kind == u"calendarEvent") {
        list.add(QStringLiteral("Title"), conflictText(object, "title"));
        list.add(QStringLiteral("Starts"), conflictTextOr(object, "startAt", "date"));
        list.add(QStringLiteral("Ends"), conflictText(object, "endAt"));
        list.add(QStringLiteral("Notes"), conflictText(object, "notes"));
    } else if (kind == u"classSchedule") {
        list.add(QStringLiteral("Subject"), conflictTextOr(object, "subject", "title"));
        // The weekday may be text or a whole number; text is tried first, so "Monday" shows as it
        // is and 3 shows as "3".
        std::optional<QString> weekday = conflictText(object, "weekday");
        if (!weekday)
            if (const auto whole = conflictWhole(object, "weekday"))
                weekday = QString::number(*whole);
        list.add(QStringLiteral("Weekday"), weekday);
        list.add(QStringLiteral("From"), conflictText(object, "startTime"));
        list.add(QStringLiteral("To"), conflictText(object, "endTime"));
        list.add(QStringLiteral("Room"), conflictText(object, "room"));
    } else if (kind == u"classScheduleException") {
        list.add(QStringLiteral("Original date"), conflictText(object, "originalDate"));
        list.add(QStringLiteral("Change"), conflictText(object, "kind"));
        list.add(QStringLiteral("New date"), conflictText(object, "newDate"));
        list.add(QStringLiteral("New time"), conflictText(object, "newStartTime"));
    } else if (kind == u"studyNote") {
        list.add(QStringLiteral("Folder"), conflictText(object, "folderID"));
        list.add(QStringLiteral("Tags"), conflictTagNames(object, false));
        if (const JSONValue *properties = object.member(QStringLiteral("properties")); properties && properties->objectValue())
            list.add(QStringLiteral("Course"), conflictText(*properties, "course"));
        // Only the number of ids is shown: three ids give "3", and an empty array gives "0", which
        // is not blank and so keeps its row.
        if (const JSONValue *linked = object.member(QStringLiteral("linkedDeckIDs")); linked && linked->arrayValue())
            list.add(QStringLiteral("Linked decks"), QString::number(linked->arrayValue()->size()));
    } else if (kind == u"studyNoteCardOrigin") {
        list.add(QStringLiteral("Note"), conflictText(object, "noteID"));
        list.add(QStringLiteral("Created"), conflictText(object, "createdAt"));
    } else if (kind == u"activityEvent") {
        list.add(QStringLiteral("What"), conflictText(object, "title"));
        list.add(QStringLiteral("Where"), conflictText(object, "detail"));
        list.add(QStringLiteral("When"), conflictText(object, "date"));
    } else if (kind == u"deckInstallation") {
        list.add(QStringLiteral("Deck"), conflictTextOr(object, "publishedDeckTitle", "title"));
        std::optional<std::int64_t> version = conflictWhole(object, "installedVersion");
        if (!version)
            version = conflictWhole(object, "version");
        if (version)
            list.add(QStringLiteral("Version"), QString::number(*version));
        list.add(QStringLiteral("Installed"), conflictText(object, "installedAt"));
    } else {
        // A kind this version does not know: its payload as it came.
        return Side{false, {}, conflictPrettyJSON(payload), 0};
    }

    result.fields = list.fields;
    // A known kind can end with no rows, such as a calendar event whose members are all missing or
    // blank; its JSON is then shown so that the payload is not hidden.
    if (result.fields.isEmpty())
        result.rawJSON = conflictPrettyJSON(payload);
    return result;
}

// Tries the keys in this order and skips empty texts: an empty "name" with the "title" "Biology"
// gives "Biology". The keys are tried for every kind, so a note payload with one of them never
// reaches its front text.
QString title(const QString &kind, const std::optional<JSONValue> &payload)
{
    if (payload && payload->objectValue()) {
        for (const char *key : {"name", "title", "displayName"})
            if (const auto text = conflictText(*payload, key); text && !text->isEmpty())
                return *text;
    }
    if (kind == u"note") {
        if (const auto document = conflictCardDocument(payload)) {
            const QString front = document->front.plainText();
            if (!front.isEmpty())
                return front;
        }
    }
    return kindLabel(kind);
}

// Also opens the copyUnsupported message in SyncConflictError::userMessage(), so a label must read
// well at the start of a sentence.
QString kindLabel(const QString &kind)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("folder"), QStringLiteral("Folder")},
        {QStringLiteral("deck"), QStringLiteral("Deck")},
        {QStringLiteral("note"), QStringLiteral("Card text")},
        {QStringLiteral("card"), QStringLiteral("Card")},
        {QStringLiteral("settings"), QStringLiteral("Study settings")},
        {QStringLiteral("calendarEvent"), QStringLiteral("Calendar event")},
        {QStringLiteral("classSchedule"), QStringLiteral("Class schedule")},
        {QStringLiteral("classScheduleException"), QStringLiteral("Schedule change")},
        {QStringLiteral("deckInstallation"), QStringLiteral("Installed deck")},
        {QStringLiteral("studyNote"), QStringLiteral("Note")},
        {QStringLiteral("studyNoteBlock"), QStringLiteral("Note paragraph")},
        {QStringLiteral("studyNoteCardOrigin"), QStringLiteral("Card source")},
        {QStringLiteral("activityEvent"), QStringLiteral("Activity")},
    };
    return labels.value(kind, kind);
}

// Each side is checked against a label index of the other, both built from the full sides. With
// "Daily goal" differing and "Theme" equal, both results keep only the goal row. A label found on
// one side only stays there.
std::pair<Side, Side> changedFieldsOnly(const Side &local, const Side &remote)
{
    if (local.isDeleted || remote.isDeleted)
        return {local, remote};
    // The first field of a label counts when a side holds it twice.
    const auto index = [](const Side &side) {
        QHash<QString, QString> byLabel;
        for (const Field &field : side.fields)
            if (!byLabel.contains(field.label))
                byLabel.insert(field.label, field.value);
        return byLabel;
    };
    const auto keepDiffering = [](const Side &side, const QHash<QString, QString> &other) {
        // Copying the side first carries rawJSON and mediaCount over; only the fields are
        // filtered.
        Side kept = side;
        kept.fields.clear();
        for (const Field &field : side.fields) {
            // With repeated labels, later rows are compared with the other side's first value too.
            const auto found = other.constFind(field.label);
            if (found == other.cend() || *found != field.value)
                kept.fields.append(field);
        }
        return kept;
    };
    return {keepDiffering(local, index(remote)), keepDiffering(remote, index(local))};
}

} // namespace tavrel::SyncConflictPresenter
