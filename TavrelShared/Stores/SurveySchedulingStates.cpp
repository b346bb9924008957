#include "Stores/SurveySchedulingStates.h"

#include "ObjectStore/ModelContext.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/CardSchedulingStateTable.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/LibraryRowMapping.h"

#include <chrono>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tavrel {

using namespace persistence;
using store::PropertyType;
using store::Value;

namespace {

// The columns of the survey read, by position.
enum SurveyColumn : int {
    surveyCardPk = 0,
    surveyCardId,
    surveyMemoryUnit,
    surveyType,
    surveyState, // the table's state columns start here
    surveyStoredText = surveyState + CardSchedulingStateTable::stateColumnCount,
    surveyReviewPk,
    surveyRepetitions,
    surveyInterval,
    surveyEase,
    surveyLapses,
    surveyLastReviewed,
    surveyDue,
    surveyColumnCount,
};

const std::string &surveySql()
{
    // The stored text is read only for a row that is not canonical. The cards come in the table's key
    // order, without a sort.
    static const std::string sql = "SELECT d.cardPk, d.id, d.memoryUnitId, d.typeRaw, " + cardSchedulingStateColumns("d")
                                   + R"(, CASE WHEN d.canonical = 0 THEN (SELECT c."schedulerStateData"
            FROM "PersistedFlashcard" c WHERE c."_pk" = d.cardPk) END, )"
                                   + cardSchedulingReviewColumns("d") + " FROM \"" + CardSchedulingStateTable::name
                                   + R"(" d WHERE d.scopeId = ?1 AND d.deckId = ?2 ORDER BY d."order", d.cardPk)";
    return sql;
}

std::optional<QDateTime> surveyInstant(const store::SelectedRow &row, int column)
{
    const std::optional<std::int64_t> at = row.integer(column);
    return at ? std::optional(store::dateTimeFromInstant(store::Instant(std::chrono::microseconds(*at))))
              : std::nullopt;
}

// The stored text of a card row, for the rare canonical row whose columns the rebuild does not take.
std::optional<QByteArray> surveyStoredStateText(store::ModelContext &context, std::int64_t cardPk)
{
    static const std::string sql = R"(SELECT "schedulerStateData" FROM "PersistedFlashcard" WHERE "_pk" = ?1)";
    const auto rows = context.select(sql, {Value(cardPk)}, {PropertyType::bytes});
    if (rows.empty() || rows.front().empty())
        return std::nullopt;
    if (const auto *data = rows.front().front().getIf<QByteArray>())
        return *data;
    return std::nullopt;
}

// The deck's card count as its statistics row keeps it, so that a large deck's states are not moved again
// and again as the list grows; a hint only, 0 when there is none.
qsizetype surveyCardCountHint(store::ModelContext &context, const QString &scope, const QUuid &deckID)
{
    static const std::string sql = std::string("SELECT cardCount FROM \"") + DeckStatisticsTable::name
                                   + "\" WHERE scopeId = ?1 AND deckId = ?2";
    try {
        const auto rows = context.select(sql, {Value(scope), Value(deckID)}, {PropertyType::int64});
        const std::int64_t *count = rows.empty() ? nullptr : rows.front().front().getIf<std::int64_t>();
        return count && *count > 0 && *count <= std::numeric_limits<int>::max() ? static_cast<qsizetype>(*count) : 0;
    } catch (const store::ObjectStoreError &) {
        return 0;
    }
}

} // namespace

std::optional<QList<CardSchedulingState>> readSurveySchedulingStates(store::ModelContext &context, const QString &scope,
                                                                     const QUuid &deckID)
{
    QList<CardSchedulingState> states;
    // Canonical rows whose rebuild was refused: their place and card row, decoded once the read is over.
    std::vector<std::pair<qsizetype, std::int64_t>> undecoded;
    // A library holds few card types: a type is read once per run of equal stored bytes, not per card.
    std::optional<QByteArray> previousTypeText;
    QString previousTypeName;
    CardType previousType = CardType::basic;
    const auto readRow = [&](const store::SelectedRow &row) {
        const std::int64_t cardPk = row.integer(surveyCardPk).value_or(0);
        // As the deck repository reads a state row.
        const auto reviewState = [&] {
            return row.isNull(surveyReviewPk)
                ? ReviewState::newState()
                : ReviewState::make(row.integer(surveyRepetitions).value_or(0), row.integer(surveyInterval).value_or(0),
                                    row.real(surveyEase).value_or(0.0), row.integer(surveyLapses).value_or(0),
                                    surveyInstant(row, surveyLastReviewed), surveyInstant(row, surveyDue));
        };
        const QByteArrayView typeText = row.bytes(surveyType);
        if (!previousTypeText || typeText != *previousTypeText) {
            previousTypeText = typeText.toByteArray();
            previousTypeName = row.text(surveyType).value_or(QString());
            previousType = readCardType(previousTypeName);
        }
        const QUuid cardID = row.uuid(surveyCardId).value_or(QUuid());
        const std::optional<QUuid> memoryUnitID = row.uuid(surveyMemoryUnit);
        const bool notCanonical = row.integer(surveyState).value_or(0) == 0;
        if (notCanonical) {
            // The card row's own text, decoded as the deck repository decodes it.
            CardSchedulingColumns card{cardID, memoryUnitID, previousTypeName, std::nullopt, std::nullopt};
            if (const std::optional<QByteArrayView> text = row.presentBytes(surveyStoredText))
                card.schedulerStateData = QByteArray::fromRawData(text->data(), text->size());
            states.append(toSchedulingState(card, reviewState()));
            return;
        }
        // A canonical row holds no tags and no text to decode: the state is built in place, as
        // toSchedulingState would build it from these columns.
        std::optional<SchedulerState> canonical = canonicalSchedulerState(row, surveyState);
        if (!canonical)
            undecoded.emplace_back(states.size(), cardPk);
        states.append(CardSchedulingState{cardID, memoryUnitID.value_or(cardID), previousType, {}, reviewState(),
                                          std::move(canonical)});
    };
    states.reserve(surveyCardCountHint(context, scope, deckID));
    try {
        context.selectEach(surveySql(), {Value(scope), Value(deckID)}, surveyColumnCount, readRow);
        for (const auto &[index, cardPk] : undecoded) {
            CardSchedulingState &state = states[index];
            state.schedulerState =
                toSchedulingState(CardSchedulingColumns{state.id, state.memoryUnitID, QString(), std::nullopt,
                                                        surveyStoredStateText(context, cardPk)},
                                  state.reviewState)
                    .schedulerState;
        }
    } catch (const store::ObjectStoreError &) {
        return std::nullopt;
    }
    return states;
}

} // namespace tavrel
