#include "Persistence/Models/CardSchedulingStateTable.h"

#include "Foundation/JSONCoding.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PlainJSONReader.h"

#include <QString>

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavrel::persistence {

namespace {

const std::string cardStateTable = std::string("\"") + CardSchedulingStateTable::name + "\"";
const std::string cardStateCards = "\"PersistedFlashcard\"";
const std::string reviewStates = "\"PersistedReviewState\"";
// The stored tables whose rows a batch leaves to the table's batch fill.
constexpr const char *cardStateCardEntity = "PersistedFlashcard";
constexpr const char *cardStateStateEntity = "PersistedReviewState";

// The review state's columns that the table copies, and the table's columns holding them.
constexpr std::array<const char *, 7> reviewStateColumns{"_pk",     "repetitions",    "intervalDays", "easeFactor",
                                                         "lapses",  "lastReviewedAt", "dueDate"};
constexpr std::array<const char *, 7> cardStateReviewColumns{
    "reviewPk", "reviewRepetitions", "reviewIntervalDays", "reviewEaseFactor", "reviewLapses", "reviewLastReviewedAt",
    "reviewDueDate"};

// The payload members a canonical state may hold, kept in this order in the figures text; in the order
// of their texts, so that a rebuilt payload is filled from its end.
constexpr std::array<const char *, 7> cardStatePayloadKeys{"desiredRetention", "difficulty",  "easeFactor", "intervalDays",
                                                           "lapses",           "repetitions", "stability"};

// Whether the text `t` (the bytes `b` as text) is canonical: every node of the document is one of the
// known paths with its type, no path comes twice (SQLite reads the first of two equal keys, the
// decoder the last) and the required members are there. The only texts are the known keys and the
// algorithm's name, so no invalid UTF-8, which SQLite lets pass and the decoder refuses, hides anywhere. SQLite 3.42 to
// 3.44 take JSON5 for JSON, which the decoder refuses: under them no text is canonical.
std::string cardStateCanonical()
{
    const std::string number = " THEN type IN ('integer', 'real', 'null')";
    std::string paths = "WHEN '$' THEN type = 'object'"
                        " WHEN '$.schemaVersion' THEN type = 'integer' AND atom = 1"
                        " WHEN '$.scheduler' THEN type = 'object'"
                        " WHEN '$.scheduler.algorithmID' THEN type = 'text' AND atom IN ('sm2', 'fsrs')"
                        " WHEN '$.scheduler.algorithmVersion' THEN type = 'integer'"
                        " WHEN '$.dueAt'"
                        + number + " WHEN '$.lastReviewedAt'" + number + " WHEN '$.payload' THEN type = 'object'";
    for (const char *key : cardStatePayloadKeys)
        paths += std::string(" WHEN '$.payload.") + key + "'" + number;
    return "CASE WHEN b IS NOT NULL AND instr(CAST(b AS BLOB), x'00') = 0 AND json_valid('{a:1}') = 0 AND json_valid(t)"
           " THEN (SELECT count(*) = count(DISTINCT fullkey) AND min(CASE fullkey "
           + paths
           + " ELSE 0 END) = 1 AND sum(fullkey IN ('$.schemaVersion', '$.scheduler', '$.scheduler.algorithmID',"
             " '$.scheduler.algorithmVersion', '$.payload')) = 5 FROM json_tree(t)) ELSE 0 END";
}

// A new reading of the stored texts takes a new name, so stored tables are rebuilt with it.
const std::string cardStateFunction = "tavrel_card_state_v1";

// The canonical test and the figures of a plain stored text (see PlainJSONReader), read in one pass:
// "1" and the figures text for a canonical one, "0" for any other; none for a text left to SQLite's
// functions, which are slow here (a walk of the whole document per card). A text with an escape
// anywhere is left to them, as SQLite's reading of an escaped key differs between its versions.
std::optional<std::string> cardStateOfText(std::string_view text)
{
    for (const char c : text) {
        if (c == '\\')
            return std::nullopt;
    }
    PlainJSONReader check{text.data(), text.data() + text.size()};
    check.skipSpace();
    if (!check.value(0))
        return std::nullopt;
    check.skipSpace();
    if (check.at != check.end)
        return std::nullopt;

    // Valid plain JSON: from here on, anything off the canonical form makes it "0".
    std::array<std::optional<std::string_view>, 4 + cardStatePayloadKeys.size()> figures;
    bool seenVersion = false;
    bool seenScheduler = false;
    bool seenPayload = false;
    PlainJSONReader reader{text.data(), text.data() + text.size()};
    const auto number = [](std::string_view token) {
        return !token.empty() && (token[0] == '-' || (token[0] >= '0' && token[0] <= '9'));
    };
    const auto integer = [&number](std::string_view token) {
        return number(token) && token.find_first_of(".eE") == std::string_view::npos;
    };
    // A figure, once: false (not canonical) when it comes again or `accepted` refuses its token.
    const auto figure = [&reader](std::optional<std::string_view> &into, auto accepted) {
        std::string_view token;
        if (!reader.token(1, token))
            return false;
        if (into || !accepted(token))
            return false;
        into = token;
        return true;
    };
    const auto numberOrNull = [&number](std::string_view token) { return token == "null" || number(token); };
    reader.skipSpace();
    const auto member = [&](std::string_view key, bool) {
        if (key == "schemaVersion") {
            std::string_view token;
            return reader.token(1, token) && !std::exchange(seenVersion, true) && token == "1";
        }
        if (key == "scheduler") {
            if (std::exchange(seenScheduler, true))
                return false;
            return reader.members([&](std::string_view inner, bool) {
                if (inner == "algorithmID") {
                    return figure(figures[0], [](std::string_view token) { return token == "\"sm2\"" || token == "\"fsrs\""; });
                }
                if (inner == "algorithmVersion")
                    return figure(figures[1], integer);
                return false;
            });
        }
        if (key == "dueAt")
            return figure(figures[2], numberOrNull);
        if (key == "lastReviewedAt")
            return figure(figures[3], numberOrNull);
        if (key == "payload") {
            if (std::exchange(seenPayload, true))
                return false;
            return reader.members([&](std::string_view inner, bool) {
                for (std::size_t i = 0; i < cardStatePayloadKeys.size(); ++i) {
                    if (inner == cardStatePayloadKeys[i])
                        return figure(figures[4 + i], numberOrNull);
                }
                return false;
            });
        }
        return false;
    };
    if (!reader.members(member) || !seenVersion || !figures[0] || !figures[1] || !seenPayload)
        return std::string("0");
    std::string out = "1";
    for (std::size_t i = 0; i < figures.size(); ++i) {
        if (i > 0)
            out += ',';
        if (const std::optional<std::string_view> &token = figures[i])
            out.append(i == 0 ? token->substr(1, token->size() - 2) : *token);
    }
    return out;
}

// Inserts the table's rows for the card rows that `source` selects (cardPk, scopeId, deckId, "order", id,
// memoryUnitId, typeRaw, the stored state as bytes b and text t, and the review state columns). The
// canonical flag is worked out once per row in a subquery kept apart (LIMIT), and the members are read
// only from canonical texts: reading a member of malformed JSON would fail the statement.
std::string cardStateInsert(const std::string &source, bool oneReading = false)
{
    // Each figure's JSON text as stored (the algorithm's name unquoted), an absent one empty.
    std::string figures;
    const auto add = [&](const std::string &path, const char *op = "->") {
        figures += std::string(figures.empty() ? "" : " || ',' || ") + "ifnull(t " + op + " '" + path + "', '')";
    };
    add("$.scheduler.algorithmID", "->>");
    add("$.scheduler.algorithmVersion");
    add("$.dueAt");
    add("$.lastReviewedAt");
    for (const char *key : cardStatePayloadKeys)
        add(std::string("$.payload.") + key);
    std::string reviewColumns;
    for (const char *column : cardStateReviewColumns)
        reviewColumns += std::string(", ") + column;
    // With `oneReading` (the fills, on a connection of the store) the one-pass reading `f` stands in for
    // both where it has one; under SQLite's that take JSON5 for JSON it is not asked, as no text is
    // canonical there. The triggers call SQLite's functions alone, so that a bare SQLite connection,
    // without the reading, still writes the cards.
    const std::string reading =
        oneReading ? "CASE WHEN json_valid('{a:1}') = 0 THEN " + cardStateFunction + "(b) END" : std::string("NULL");
    return "INSERT INTO " + cardStateTable
           + " (scopeId, deckId, \"order\", cardPk, id, memoryUnitId, typeRaw, canonical, figures" + reviewColumns
           + ") SELECT scopeId, deckId, \"order\", cardPk, id, memoryUnitId, typeRaw, ok, CASE WHEN ok THEN CASE WHEN "
             "f IS NULL THEN " + figures + " ELSE substr(f, 2) END END" + reviewColumns
           + " FROM (SELECT *, CASE WHEN f IS NULL THEN " + cardStateCanonical() + " ELSE unicode(f) = 49 END AS ok FROM "
             "(SELECT *, " + reading + " AS f FROM (" + source
           + ") LIMIT -1 OFFSET 0) LIMIT -1 OFFSET 0)";
}

// The row of the first review state by row of the card whose row is `card`: the one a card reads, as the
// deck repository reads it.
std::string firstReviewStateRow(const std::string &card)
{
    return "(SELECT min(\"_pk\") FROM " + reviewStates + " WHERE \"card\" = " + card + ")";
}

// The columns `source` gives for the card row `row` (NEW in a trigger, the card table under `row` in the
// fill, with `from` naming it), with the card's first review state.
std::string cardStateSource(const std::string &row, const std::string &from)
{
    const std::string prefix = row + ".";
    std::string select = "SELECT " + prefix + "\"_pk\" AS cardPk, " + prefix + "\"scopeId\" AS scopeId, " + prefix
                         + "\"deckId\" AS deckId, " + prefix + "\"order\" AS \"order\", " + prefix + "\"id\" AS id, "
                         + prefix + "\"memoryUnitId\" AS memoryUnitId, " + prefix + "\"typeRaw\" AS typeRaw, " + prefix
                         + "\"schedulerStateData\" AS b, CAST(" + prefix + "\"schedulerStateData\" AS TEXT) AS t";
    for (std::size_t i = 0; i < cardStateReviewColumns.size(); ++i)
        select += std::string(", r.\"") + reviewStateColumns[i] + "\" AS " + cardStateReviewColumns[i];
    return select + " FROM " + from + " LEFT JOIN " + reviewStates + " r ON r.\"_pk\" = "
           + firstReviewStateRow(prefix + "\"_pk\"");
}

// Sets the review state columns of the row of card `card` from its first review state, or none.
std::string cardStateReviewRefresh(const std::string &card, const std::string &condition = {})
{
    std::string targets;
    std::string values;
    for (std::size_t i = 0; i < cardStateReviewColumns.size(); ++i) {
        targets += std::string(i == 0 ? "" : ", ") + cardStateReviewColumns[i];
        values += std::string(i == 0 ? "\"" : ", \"") + reviewStateColumns[i] + "\"";
    }
    return "UPDATE " + cardStateTable + " SET (" + targets + ") = (SELECT " + values + " FROM " + reviewStates
           + " WHERE \"_pk\" = " + firstReviewStateRow(card) + ") WHERE (scopeId, deckId, \"order\", cardPk) IN "
           "(SELECT \"scopeId\", \"deckId\", \"order\", \"_pk\" FROM " + cardStateCards + " WHERE \"_pk\" = " + card
           + ")" + condition + ";";
}

std::string cardStateRemove(const std::string &row)
{
    return "DELETE FROM " + cardStateTable + " WHERE scopeId = " + row + ".\"scopeId\" AND deckId = " + row
           + ".\"deckId\" AND \"order\" = " + row + ".\"order\" AND cardPk = " + row + ".\"_pk\";";
}

// ---- Rebuilding a state from its figures, as the decoder reads the stored text.

// The figures text holds the algorithm's name, its version, the two instants and the payload members,
// in that order, each separated by a comma (which no JSON number and neither name holds).
constexpr std::size_t cardStateFigureCount = 4 + cardStatePayloadKeys.size();

// The decoder's JSON reader takes a token without fraction or exponent as an integer, any other as a
// double (both correctly rounded, as from_chars is); a token it would read otherwise is not taken.
struct CardStateNumber {
    bool isInteger = false;
    std::int64_t integer = 0;
    double real = 0.0;

    [[nodiscard]] double asDouble() const { return isInteger ? static_cast<double>(integer) : real; }
};

std::optional<CardStateNumber> cardStateNumber(std::string_view token)
{
    const char *const begin = token.data();
    const char *const end = begin + token.size();
    CardStateNumber number;
    // Read as an integer first (one beyond 64 bits is not taken); digits that go on with a fraction or
    // an exponent are read again as a double.
    const auto whole = std::from_chars(begin, end, number.integer);
    if (whole.ptr == end) {
        number.isInteger = true;
        return whole.ec == std::errc() ? std::optional(number) : std::nullopt;
    }
    if (*whole.ptr != '.' && *whole.ptr != 'e' && *whole.ptr != 'E')
        return std::nullopt;
    if (whole.ec == std::errc() && *whole.ptr == '.') {
        // Digits that fit in 53 bits over a power of ten up to 10^22, both exact doubles, give the
        // correctly rounded value in one division: most stored figures, read without the general reader.
        constexpr std::uint64_t exactLimit = std::uint64_t(1) << 53;
        const bool negative = *begin == '-';
        std::uint64_t digits = negative ? 0 - static_cast<std::uint64_t>(number.integer)
                                        : static_cast<std::uint64_t>(number.integer);
        std::size_t places = 0;
        const char *p = whole.ptr + 1;
        for (; p != end && *p >= '0' && *p <= '9' && digits <= exactLimit; ++p, ++places)
            digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
        static constexpr std::array<double, 23> powersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (p == end && places > 0 && places < powersOfTen.size() && digits <= exactLimit) {
            const double value = static_cast<double>(digits) / powersOfTen[places];
            number.real = negative ? -value : value;
            return number;
        }
    }
    const auto parsed = std::from_chars(begin, end, number.real, std::chars_format::general);
    if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(number.real))
        return std::nullopt;
    return number;
}

// An instant figure: empty (absent) or null none, a number the decoder's instant; false when the
// decoder would refuse it (the whole state then fails to decode, which the stored text shows).
bool cardStateInstant(std::string_view token, std::optional<QDateTime> &instant)
{
    if (token.empty() || token == "null")
        return true;
    const std::optional<CardStateNumber> number = cardStateNumber(token);
    if (!number)
        return false;
    std::optional<QDateTime> at = instantFromReferenceDateSeconds(number->asDouble());
    if (!at)
        return false;
    // Years 1 to 9999 of UTC, which the decoder asks of a stored instant, as milliseconds.
    constexpr qint64 firstInstant = -62'135'596'800'000LL;  // 0001-01-01T00:00:00Z
    constexpr qint64 lastInstant = 253'402'300'799'999LL;   // 9999-12-31T23:59:59.999Z
    const qint64 ms = at->toMSecsSinceEpoch();
    if (ms < firstInstant || ms > lastInstant)
        return false;
    instant = std::move(at);
    return true;
}

// The figures of a figures text, or none when it does not hold exactly their number.
std::optional<std::array<std::string_view, cardStateFigureCount>> cardStateFigures(std::string_view text)
{
    std::array<std::string_view, cardStateFigureCount> figures;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const std::size_t comma = text.find(',');
        const bool last = i + 1 == figures.size();
        if ((comma == std::string_view::npos) != last)
            return std::nullopt;
        figures[i] = text.substr(0, comma);
        text.remove_prefix(last ? text.size() : comma + 1);
    }
    return figures;
}

// The payload keys as texts that are never counted or freed, since a rebuilt payload copies each of
// them once per card.
const std::array<QString, cardStatePayloadKeys.size()> &cardStatePayloadKeyTexts()
{
    static const std::array<std::u16string, cardStatePayloadKeys.size()> units = [] {
        std::array<std::u16string, cardStatePayloadKeys.size()> made;
        for (std::size_t i = 0; i < made.size(); ++i)
            for (const char *c = cardStatePayloadKeys[i]; *c != 0; ++c)
                made[i].push_back(static_cast<char16_t>(*c));
        return made;
    }();
    static const std::array<QString, cardStatePayloadKeys.size()> keys = [] {
        std::array<QString, cardStatePayloadKeys.size()> made;
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = QString::fromRawData(reinterpret_cast<const QChar *>(units[i].data()),
                                           static_cast<qsizetype>(units[i].size()));
        return made;
    }();
    return keys;
}

} // namespace

store::DerivedTableDeclaration cardSchedulingStateTable()
{
    store::DerivedTableDeclaration table;
    table.name = QString::fromLatin1(CardSchedulingStateTable::name);
    table.createTable = "CREATE TABLE " + cardStateTable
                        + " (scopeId TEXT NOT NULL, deckId BLOB NOT NULL, \"order\" INTEGER NOT NULL, cardPk INTEGER "
                          "NOT NULL, id BLOB, memoryUnitId BLOB, typeRaw TEXT, canonical INTEGER NOT NULL, figures TEXT"
                          ", reviewPk INTEGER, reviewRepetitions INTEGER, reviewIntervalDays INTEGER, reviewEaseFactor "
                          "REAL, reviewLapses INTEGER, reviewLastReviewedAt INTEGER, reviewDueDate INTEGER, PRIMARY KEY "
                          "(scopeId, deckId, \"order\", cardPk)) WITHOUT ROWID";
    table.fill = {cardStateInsert(cardStateSource("c", cardStateCards + " c"), true)};
    table.functions = {{cardStateFunction, 1, &plainJSONFunction<cardStateOfText>}};
    const char *name = CardSchedulingStateTable::name;
    table.triggers = {
        store::derivedTableTrigger(name, "insert",
                                   store::derivedBatchWhen("AFTER INSERT ON " + cardStateCards, cardStateCardEntity, "NEW"),
                                   cardStateInsert(cardStateSource("NEW", "(SELECT 1)")) + ";"),
        // Only a change of a column the row copies moves it; a content edit leaves it be.
        store::derivedTableTrigger(name, "update",
                                   store::derivedBatchWhen("AFTER UPDATE OF \"_pk\", \"scopeId\", \"deckId\", \"order\", "
                                                           "\"id\", \"memoryUnitId\", \"typeRaw\", \"schedulerStateData\" ON "
                                                               + cardStateCards,
                                                           cardStateCardEntity, "NEW"),
                                   cardStateRemove("OLD") + " " + cardStateInsert(cardStateSource("NEW", "(SELECT 1)")) + ";"),
        store::derivedTableTrigger(name, "delete",
                                   store::derivedBatchWhen("AFTER DELETE ON " + cardStateCards, cardStateCardEntity, "OLD"),
                                   cardStateRemove("OLD")),
        // A card's review state may be written apart from its card row, and a card may hold several.
        store::derivedTableTrigger(name, "stateInsert",
                                   store::derivedBatchWhen("AFTER INSERT ON " + reviewStates, cardStateStateEntity, "NEW"),
                                   cardStateReviewRefresh("NEW.\"card\"")),
        store::derivedTableTrigger(name, "stateChange",
                                   store::derivedBatchWhen("AFTER UPDATE OF \"_pk\", \"card\", \"repetitions\", "
                                                           "\"intervalDays\", \"easeFactor\", \"lapses\", "
                                                           "\"lastReviewedAt\", \"dueDate\" ON "
                                                               + reviewStates,
                                                           cardStateStateEntity, "NEW"),
                                   cardStateReviewRefresh("OLD.\"card\"") + " "
                                       + cardStateReviewRefresh("NEW.\"card\"", " AND NEW.\"card\" IS NOT OLD.\"card\"")),
        store::derivedTableTrigger(name, "stateDelete",
                                   store::derivedBatchWhen("AFTER DELETE ON " + reviewStates, cardStateStateEntity, "OLD"),
                                   cardStateReviewRefresh("OLD.\"card\"")),
    };
    // The batch's cards with their first review states, then the cards stored before it that the
    // batch gave a review state, their review columns read again.
    const std::string batchCards = store::derivedBatchMark(cardStateCardEntity);
    std::string targets;
    std::string values;
    for (std::size_t i = 0; i < cardStateReviewColumns.size(); ++i) {
        targets += std::string(i == 0 ? "" : ", ") + cardStateReviewColumns[i];
        values += std::string(i == 0 ? "\"" : ", \"") + reviewStateColumns[i] + "\"";
    }
    table.batchTables = {QString::fromLatin1(cardStateCardEntity), QString::fromLatin1(cardStateStateEntity)};
    table.batchFill = {
        cardStateInsert(cardStateSource("c", cardStateCards + " c") + " WHERE c.\"_pk\" > " + batchCards, true),
        "UPDATE " + cardStateTable + " SET (" + targets + ") = (SELECT " + values + " FROM " + reviewStates
            + " WHERE \"_pk\" = " + firstReviewStateRow(cardStateTable + ".cardPk")
            // Led by the batch's own states: the cards stored before the batch are looked up through them,
            // never walked, so a batch costs the same in a large library as in a small one. NOT INDEXED
            // holds the planner to their row numbers: through the states' card index it would walk the
            // states of every card stored before the batch.
            + ") WHERE (scopeId, deckId, \"order\", cardPk) IN (SELECT c.\"scopeId\", c.\"deckId\", c.\"order\", c.\"_pk\" FROM "
            + reviewStates + " r NOT INDEXED JOIN " + cardStateCards + " c ON c.\"_pk\" = r.\"card\" WHERE r.\"_pk\" > "
            + store::derivedBatchMark(cardStateStateEntity) + " AND c.\"_pk\" <= " + batchCards + ")",
    };
    return table;
}

std::string cardSchedulingStateColumns(std::string_view alias)
{
    const std::string prefix = std::string(alias) + ".";
    return prefix + "canonical, " + prefix + "figures";
}

std::string cardSchedulingReviewColumns(std::string_view alias)
{
    std::string list;
    for (const char *column : cardStateReviewColumns)
        list += std::string(list.empty() ? "" : ", ") + std::string(alias) + "." + column;
    return list;
}

std::optional<SchedulerState> canonicalSchedulerState(const store::SelectedRow &row, int firstColumn)
{
    if (row.integer(firstColumn).value_or(0) != 1)
        return std::nullopt;
    const QByteArrayView text = row.bytes(firstColumn + 1);
    const auto figures = cardStateFigures(std::string_view(text.data(), static_cast<std::size_t>(text.size())));
    if (!figures)
        return std::nullopt;
    SchedulerState state;
    state.schemaVersion = 1;
    const std::string_view algorithm = (*figures)[0];
    if (algorithm == "sm2")
        state.scheduler.algorithmID = SchedulerAlgorithmID::sm2;
    else if (algorithm == "fsrs")
        state.scheduler.algorithmID = SchedulerAlgorithmID::fsrs;
    else
        return std::nullopt;
    const std::optional<CardStateNumber> version = cardStateNumber((*figures)[1]);
    if (!version || !version->isInteger)
        return std::nullopt;
    state.scheduler.algorithmVersion = version->integer;
    if (!cardStateInstant((*figures)[2], state.dueAt) || !cardStateInstant((*figures)[3], state.lastReviewedAt))
        return std::nullopt;

    const std::array<QString, cardStatePayloadKeys.size()> &keys = cardStatePayloadKeyTexts();
    JSONValue::Object payload;
    payload.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string_view token = (*figures)[4 + i];
        if (token.empty())
            continue;
        JSONValue value;
        if (token != "null") {
            const std::optional<CardStateNumber> number = cardStateNumber(token);
            if (!number)
                return std::nullopt;
            value = number->isInteger ? JSONValue::integer(number->integer) : JSONValue::number(number->real);
        }
        payload.emplace_hint(payload.end(), keys[i], std::move(value));
    }
    state.payload = JSONValue::object(std::move(payload));
    return state;
}

} // namespace tavrel::persistence
