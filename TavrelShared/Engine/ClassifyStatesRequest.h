#pragma once

// The learning engine's batch classification request. Its key table is the one declaration of the
// message: the shared field coder builds the JSON tree from it, and classifyStatesRequestText writes
// the same bytes straight from the values, without a tree, for batches of a whole library.

#include "Foundation/CodingField.h"
#include "Library/LibraryEnumerations.h"
#include "Library/SchedulerState.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tavrel {

struct ClassifyStatesRequest {
    QString operation = QStringLiteral("classifyStates");
    std::int64_t schemaVersion = 1;
    std::span<const SchedulerState> states; // viewed, not copied: the caller's batch outlives the request
    QDateTime now;
    double desiredRetention = 0.9;
    std::vector<double> fsrsParameters;

    using S = ClassifyStatesRequest;
    static constexpr std::tuple codingFields{
        CodingField<S, QString>{"operation", &S::operation},
        CodingField<S, std::int64_t>{"schemaVersion", &S::schemaVersion},
        CodingField<S, std::span<const SchedulerState>>{"states", &S::states},
        CodingField<S, QDateTime>{"now", &S::now},
        CodingField<S, double>{"desiredRetention", &S::desiredRetention},
        CodingField<S, std::vector<double>>{"fsrsParameters", &S::fsrsParameters}};
};

// The request as compact JSON text: the bytes the shared coders write for its tree (keys sorted,
// instants as RFC 3339 UTC with milliseconds) and the same EncodingError where the tree fails (a
// number JSON cannot hold, a text with an unpaired surrogate).
[[nodiscard]] std::string classifyStatesRequestText(const ClassifyStatesRequest &request);

// The status whose raw value is the UTF-8 text `name`, matched on its bytes without a QString: a
// library's worth of statuses is read at a time.
[[nodiscard]] std::optional<CardStatus> cardStatusNamed(std::string_view name);

// The engine's answer in the one form the engine writes it, read without a tree: exactly
// {"schemaVersion":<digits>,"engineVersion":"<printable ASCII>","result":{"statuses":[<known statuses>]},
// "error":null} without spaces. None for any other text, which the shared decoder then reads, errors
// included; whatever this reads, the shared decoder reads the same.
[[nodiscard]] std::optional<std::vector<CardStatus>> readPlainClassifyStatesReply(std::string_view reply);

} // namespace tavrel
