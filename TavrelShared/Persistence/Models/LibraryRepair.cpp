#include "Persistence/Models/LibraryRepair.h"

#include "Foundation/DecodingError.h"
#include "Foundation/PersistenceJSON.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PersistenceCoding.h"
#include "Persistence/Models/RecordLookup.h"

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

// The contract columns of every card without a contract version, in one statement: each column as
// the card's record reads it (note and memory unit: the stored id when it reads as one, else the
// card's id), and the version moved on by one per column written, as the record's writes move it.
bool backfillCardContracts(store::ModelContext &context)
{
    // Counted first: a current store's open starts no write.
    const QString version = PersistedFlashcard::propertyName(PersistedFlashcard::Property::domainContractVersion);
    if (context.count(PersistedFlashcard::entityName.toString(), store::Predicate::isNull(version)) == 0)
        return false;
    QByteArray noTags = repairedColumn([] { return PersistenceJSON::encoder().encode(nlohmann::json::array()); });
    return context.execute(
               {PersistedFlashcard::entityName.toString(),
                QStringLiteral("UPDATE {@table} SET {domainContractVersion} = 1, "
                               "{noteId} = CASE WHEN tavrel_uuid_text({noteId}) IS NOT NULL THEN {noteId} ELSE {id} END, "
                               "{templateOrdinal} = coalesce({templateOrdinal}, 0), "
                               "{directionRaw} = coalesce({directionRaw}, ?1), {tagsData} = coalesce({tagsData}, ?2), "
                               "{memoryUnitId} = CASE WHEN tavrel_uuid_text({memoryUnitId}) IS NOT NULL "
                               "THEN {memoryUnitId} ELSE {id} END, "
                               "{@version} = {@version} + 6 + ({tagsData} IS NULL) WHERE {domainContractVersion} IS NULL"),
                {store::Value(QStringLiteral("forward")), store::Value(std::move(noTags))}})
        > 0;
}

// Scheduler states written in one statement, so that a large library's do not each cost a statement.
constexpr std::size_t schedulerStatesPerStatement = 20'000;

// Every card without a scheduler state gets the SM-2 state of its review state (the first linked to
// it), or of a new one. Only the review state's row is read per card; a state whose JSON cannot be
// written goes through the card's record, which stores it as empty bytes.
bool backfillCardSchedulerStates(store::ModelContext &context)
{
    static const std::string unscheduled =
        R"(SELECT c."_pk", (SELECT r."_pk" FROM "PersistedReviewState" r WHERE r."card" = c."_pk" ORDER BY r."_pk" LIMIT 1)
        FROM "PersistedFlashcard" c WHERE c."schedulerStateData" IS NULL ORDER BY c."_pk")";
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> cards;
    context.selectEach(unscheduled, {}, 2, [&cards](const store::SelectedRow &row) {
        if (const auto card = row.integer(0))
            cards.emplace_back(*card, row.integer(1));
    });
    if (cards.empty())
        return false;
    const int cardEntity = context.schema()->requireEntity(PersistedFlashcard::entityName).index;
    const int stateEntity = context.schema()->requireEntity(PersistedReviewState::entityName).index;
    for (std::size_t from = 0; from < cards.size(); from += schedulerStatesPerStatement) {
        nlohmann::json states = nlohmann::json::array();
        for (std::size_t i = from; i < std::min(cards.size(), from + schedulerStatesPerStatement); ++i) {
            const auto &[card, state] = cards[i];
            const PersistedReviewState reviewRow =
                state ? PersistedReviewState(context.record({stateEntity, *state})) : PersistedReviewState();
            const ReviewState review = reviewRow ? toDomain(reviewRow) : ReviewState::newState();
            try {
                states.push_back({card, PersistenceJSON::encoder().encode(SchedulerState::legacySM2(review))});
            } catch (const EncodingError &) {
                PersistedFlashcard(context.record({cardEntity, card})).setSchedulerStateData(QByteArray());
            }
        }
        if (states.empty())
            continue;
        (void)context.execute({PersistedFlashcard::entityName.toString(),
                               QStringLiteral("UPDATE {@table} AS c SET {schedulerStateData} = "
                                              "CAST(json_extract(t.value, '$[1]') AS BLOB), {@version} = c.{@version} + 1 "
                                              "FROM json_each(?1) AS t WHERE c.{@row} = json_extract(t.value, '$[0]')"),
                               {store::Value(QString::fromStdString(states.dump()))}});
    }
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
    changed = backfillCardContracts(context) || changed;
    changed = backfillCardSchedulerStates(context) || changed;
    if (changed)
        context.save();
}

} // namespace tavrel::persistence
