#include "model/schedule_messages.h"

namespace tavrel::engine {

std::string_view rawValue(Rating rating)
{
    switch (rating) {
    case Rating::again:
        return "again";
    case Rating::hard:
        return "hard";
    case Rating::good:
        return "good";
    case Rating::easy:
        return "easy";
    }
    return "again";
}

std::optional<Rating> ratingFromRawValue(std::string_view text)
{
    for (Rating rating : allCases<Rating>()) {
        if (rawValue(rating) == text)
            return rating;
    }
    return std::nullopt;
}

std::string_view rawValue(CardStatus status)
{
    switch (status) {
    case CardStatus::newCard:
        return "new";
    case CardStatus::failed:
        return "failed";
    case CardStatus::inProcess:
        return "inProcess";
    case CardStatus::mastered:
        return "mastered";
    }
    return "new";
}

std::optional<CardStatus> cardStatusFromRawValue(std::string_view text)
{
    for (CardStatus status : allCases<CardStatus>()) {
        if (rawValue(status) == text)
            return status;
    }
    return std::nullopt;
}

} // namespace tavrel::engine
