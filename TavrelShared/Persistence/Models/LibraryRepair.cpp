#include "Persistence/Models/LibraryRepair.h"

#include "Foundation/DecodingError.h"
#include "Foundation/PersistenceJSON.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PersistenceCoding.h"
#include "Persistence/Models/RecordLookup.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel::persistence {

namespace {

// The repair keeps going past a value without a JSON form: such a column gets empty bytes.
template <typename Encode>
QByteArray repairedColumn(Encode &&encode)
{
    try {
        return QByteArray::fromStdString(encode());
    } catch (const EncodingError &) {
        return QByteArray();
    }
}

// The contract columns of one card as its record writes them, one column at a time.
void backfillCardContract(PersistedFlashcard &card)
{
    card.setDomainContractVersion(1);
    card.setNoteId(card.noteId().value_or(card.id()));
    card.setTemplateOrdinal(card.templateOrdinal().value_or(0));
    card.setDirectionRaw(card.directionRaw().value_or(QStringLiteral("forward")));
    if (!card.tagsData())
        card.setTagsData(repairedColumn([] { return PersistenceJSON::encoder().encode(nlohmann::json::array()); }));
    card.setMemoryUnitId(card.memoryUnitId().value_or(card.id()));
}

// Whether a card's contract columns are stored as their record writes them back: an id of 16 bytes
// (the record reads anything else as no UUID and writes the nil UUID), an ordinal that is an integer
// and a direction that is text, where the record would convert. Text reads back as stored.
const QString &regularContractColumns()
{
    static const QString sql = QStringLiteral("typeof({id}) = 'blob' AND length({id}) = 16 "
                                              "AND typeof({templateOrdinal}) IN ('null', 'integer') "
                                              "AND typeof({directionRaw}) IN ('null', 'text')");
    return sql;
}

// Scheduler states written in one statement, so that a large library's do not each cost a statement.
constexpr std::size_t schedulerStatesPerStatement = 20'000;

// A card without a scheduler state and the review state its record reads as its own (the first
// linked to it), if any.
struct UnscheduledCard {
    std::int64_t row = 0;
    std::optional<ReviewState> review;
};

// The SM-2 state's JSON of a review state (a new one without), or none when it has no JSON form.
std::optional<std::string> legacySchedulerStateJSON(const std::optional<ReviewState> &review)
{
    try {
        return PersistenceJSON::encoder().encode(SchedulerState::legacySM2(review.value_or(ReviewState::newState())));
    } catch (const EncodingError &) {
        return std::nullopt;
    }
}

// The assignments of the contract columns as the card's record writes them: each column as the
// record reads it (note and memory unit: the stored UUID as the record writes one, else the card's
// id; ?1 the direction, ?2 no tags). `guarded`: only on a card without a contract version, the others
// keep their columns. The version moves on by one per column written, as the record's writes move it.
QString contractAssignments(bool guarded)
{
    const auto column = [guarded](const QString &property, const QString &value) {
        return guarded ? QStringLiteral("{%1} = CASE WHEN c.{domainContractVersion} IS NULL THEN %2 ELSE c.{%1} END")
                             .arg(property, value)
                       : QStringLiteral("{%1} = %2").arg(property, value);
    };
    const auto storedUuidOrId = [](const QString &property) {
        return QStringLiteral("CASE WHEN tavrel_uuid_text(c.{%1}) IS NOT NULL THEN CAST(c.{%1} AS BLOB) ELSE c.{id} END")
            .arg(property);
    };
    return QStringList{column(QStringLiteral("domainContractVersion"), QStringLiteral("1")),
                       column(QStringLiteral("noteId"), storedUuidOrId(QStringLiteral("noteId"))),
                       column(QStringLiteral("templateOrdinal"), QStringLiteral("coalesce(c.{templateOrdinal}, 0)")),
                       column(QStringLiteral("directionRaw"), QStringLiteral("coalesce(c.{directionRaw}, ?1)")),
                       column(QStringLiteral("tagsData"), QStringLiteral("coalesce(c.{tagsData}, ?2)")),
                       column(QStringLiteral("memoryUnitId"), storedUuidOrId(QStringLiteral("memoryUnitId")))}
        .join(QStringLiteral(", "));
}

const QString &contractVersionSteps()
{
    static const QString sql = QStringLiteral("5 + (c.{tagsData} IS NULL)");
    return sql;
}

// Every card without a contract version gets the contract columns, and every card without a
// scheduler state the SM-2 state of its review state (the first linked to it), or of a new one; a
// card lacking both is written once. The cards whose contract columns are not stored as their records
// write them back, and those whose state has no JSON form, go through their records (which store such
// a state as empty bytes); all others are written in a few statements. The review states are read in
// the statement that finds the cards, each value as the review state's record reads it; the states
// are encoded on the pool's threads.
bool backfillCards(store::ModelContext &context)
{
    // Counted first: a current store's open starts no write.
    const QString version = PersistedFlashcard::propertyName(PersistedFlashcard::Property::domainContractVersion);
    const bool contractsMissing =
        context.count(PersistedFlashcard::entityName.toString(), store::Predicate::isNull(version)) > 0;
    const int cardEntity = context.schema()->requireEntity(PersistedFlashcard::entityName).index;
    if (contractsMissing) {
        QString irregular = QStringLiteral("SELECT \"_pk\" FROM \"PersistedFlashcard\" WHERE \"domainContractVersion\" IS NULL "
                                           "AND NOT (%1) ORDER BY \"_pk\"")
                                .arg(regularContractColumns());
        irregular.replace(QLatin1Char('{'), QLatin1Char('"')).replace(QLatin1Char('}'), QLatin1Char('"'));
        for (const auto &row : context.select(irregular.toStdString(), {}, {store::PropertyType::int64})) {
            PersistedFlashcard card(context.record({cardEntity, *row[0].getIf<std::int64_t>()}));
            backfillCardContract(card);
        }
    }

    static const std::string unscheduled =
        R"(SELECT c."_pk", (SELECT s."_pk" FROM "PersistedReviewState" s WHERE s."card" = c."_pk" ORDER BY s."_pk" LIMIT 1)
        FROM "PersistedFlashcard" c WHERE c."schedulerStateData" IS NULL ORDER BY c."_pk")";
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> unscheduledRows;
    context.selectEach(unscheduled, {}, 2, [&](const store::SelectedRow &row) {
        unscheduledRows.emplace_back(row.integer(0).value_or(0), row.integer(1));
    });
    const int stateEntity = context.schema()->requireEntity(PersistedReviewState::entityName).index;
    std::vector<UnscheduledCard> cards;
    cards.reserve(unscheduledRows.size());
    for (const auto &[card, state] : unscheduledRows) {
        const PersistedReviewState reviewRow = state ? PersistedReviewState(context.record({stateEntity, *state}))
                                                     : PersistedReviewState();
        cards.push_back({card, reviewRow ? std::optional(toDomain(reviewRow)) : std::nullopt});
    }
    if (!contractsMissing && cards.empty())
        return false;
    const std::vector<std::optional<std::string>> states = QtConcurrent::blockingMapped<std::vector<std::optional<std::string>>>(
        cards, [](const UnscheduledCard &card) { return legacySchedulerStateJSON(card.review); });

    const std::vector<store::Value> contractValues{
        store::Value(QStringLiteral("forward")),
        store::Value(repairedColumn([] { return PersistenceJSON::encoder().encode(nlohmann::json::array()); }))};
    for (std::size_t from = 0; from < cards.size(); from += schedulerStatesPerStatement) {
        nlohmann::json written = nlohmann::json::array();
        for (std::size_t i = from; i < std::min(cards.size(), from + schedulerStatesPerStatement); ++i) {
            if (states[i])
                written.push_back({cards[i].row, *states[i]});
            else
                PersistedFlashcard(context.record({cardEntity, cards[i].row})).setSchedulerStateData(QByteArray());
        }
        if (written.empty())
            continue;
        std::vector<store::Value> values = contractValues;
        values.emplace_back(QString::fromStdString(written.dump()));
        (void)context.execute(
            {PersistedFlashcard::entityName.toString(),
             QStringLiteral("UPDATE {@table} AS c SET {schedulerStateData} = CAST(json_extract(t.value, '$[1]') AS BLOB), %1, "
                            "{@version} = c.{@version} + 1 + CASE WHEN c.{domainContractVersion} IS NULL THEN %2 ELSE 0 END "
                            "FROM json_each(?3) AS t WHERE c.{@row} = json_extract(t.value, '$[0]')")
                 .arg(contractAssignments(true), contractVersionSteps()),
             std::move(values)});
    }
    // The cards that had a scheduler state but no contract version.
    if (contractsMissing)
        (void)context.execute({PersistedFlashcard::entityName.toString(),
                               QStringLiteral("UPDATE {@table} AS c SET %1, {@version} = c.{@version} + %2 "
                                              "WHERE c.{domainContractVersion} IS NULL")
                                   .arg(contractAssignments(false), contractVersionSteps()),
                               contractValues});
    return true;
}

} // namespace

void backfillLegacyRows(store::ModelContext &context)
{
    bool changed = false;
    const QString deckVersion = PersistedDeck::propertyName(PersistedDeck::Property::domainContractVersion);
    for (PersistedDeck &deck : fetchAll<PersistedDeck>(context, store::Predicate::isNull(deckVersion))) {
        writeDeckScheduler(deck, SchedulerDescriptor::sm2v1());
        changed = true;
    }
    // Cards come in the tens of thousands: set-based, with no record per card.
    changed = backfillCards(context) || changed;
    if (changed)
        context.save();
}

} // namespace tavrel::persistence
