#pragma once

// A child's place among ordered siblings that sync: a short text over a base-62 alphabet that compares
// as bytes, so a key can always be made between two neighbours and inserting or moving one child
// never renumbers the others.

#include "Foundation/Error.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <compare>
#include <cstddef>
#include <optional>

namespace tavrel {

// Why a key could not be read or made. Equal when the case and its texts are equal.
class FractionalOrderKeyFailure : public Error {
public:
    enum class Kind { malformed, notAscending, exhausted };

    // A raw text that is no key; `message` is one of the fixed validation texts.
    [[nodiscard]] static FractionalOrderKeyFailure malformed(QString message);
    // A lower bound that is not strictly before the upper bound; both raw values, lower first.
    [[nodiscard]] static FractionalOrderKeyFailure notAscending(QString lower, QString upper);
    // No integer part after the largest one (or before the smallest).
    [[nodiscard]] static FractionalOrderKeyFailure exhausted();

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The malformed message, or the lower raw value of notAscending.
    [[nodiscard]] const QString &message() const noexcept { return m_first; }
    [[nodiscard]] const QString &lower() const noexcept { return m_first; }
    [[nodiscard]] const QString &upper() const noexcept { return m_second; }

    friend bool operator==(const FractionalOrderKeyFailure &lhs, const FractionalOrderKeyFailure &rhs)
    {
        return lhs.m_kind == rhs.m_kind && lhs.m_first == rhs.m_first && lhs.m_second == rhs.m_second;
    }

private:
    FractionalOrderKeyFailure(Kind kind, QString first, QString second);

    Kind m_kind;
    QString m_first;
    QString m_second;
};

// Keys come only from validated text or from the operations below, whose results always validate.
class FractionalOrderKey {
public:
    using Failure = FractionalOrderKeyFailure;

    // Keys longer than this still validate; owners renumber a list that holds one.
    static constexpr qsizetype maximumLength = 64;

    // "a0": the integer zero, the key of a first child. A default key is this one.
    FractionalOrderKey();

    [[nodiscard]] static const FractionalOrderKey &first();
    // The 62 digits in ASCII (and so byte) order.
    [[nodiscard]] static QStringView alphabet();
    // "A" and 26 zero digits: reserved, a key may only continue past it.
    [[nodiscard]] static const QString &smallestInteger();

    // The key of a valid raw text, kept unchanged; Failure malformed with its message otherwise.
    [[nodiscard]] static FractionalOrderKey validated(QStringView rawValue);
    // The same, nothing when the text is not a key.
    [[nodiscard]] static std::optional<FractionalOrderKey> validating(QStringView rawValue);
    // Whether the text is a key, without making one.
    [[nodiscard]] static bool isValid(QStringView rawValue);

    // A new key strictly between the bounds (absent: an open end). Failure notAscending when both are
    // given and lower is not strictly before upper; nothing else can fail.
    [[nodiscard]] static FractionalOrderKey between(const std::optional<FractionalOrderKey> &lower,
                                                    const std::optional<FractionalOrderKey> &upper);
    // `count` new keys in ascending order, all strictly between the bounds; empty for a count of zero
    // or less without looking at the bounds. Fails as between().
    [[nodiscard]] static QList<FractionalOrderKey> keys(qsizetype count,
                                                       const std::optional<FractionalOrderKey> &lower = std::nullopt,
                                                       const std::optional<FractionalOrderKey> &upper = std::nullopt);

    [[nodiscard]] const QString &rawValue() const noexcept { return m_rawValue; }
    [[nodiscard]] bool exceedsMaximumLength() const noexcept { return m_rawValue.size() > maximumLength; }

    friend bool operator==(const FractionalOrderKey &, const FractionalOrderKey &) = default;
    // Byte order of the raw texts (keys are ASCII, so code units order alike).
    friend std::strong_ordering operator<=>(const FractionalOrderKey &lhs, const FractionalOrderKey &rhs) noexcept
    {
        const int order = QStringView(lhs.m_rawValue).compare(rhs.m_rawValue, Qt::CaseSensitive);
        return order < 0 ? std::strong_ordering::less
                         : (order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }

private:
    explicit FractionalOrderKey(QString rawValue) : m_rawValue(std::move(rawValue)) {}
    QString m_rawValue;
};

[[nodiscard]] std::size_t qHash(const FractionalOrderKey &key, std::size_t seed = 0) noexcept;

// A JSON string holding the raw text; reading validates it and fails with the malformed Failure.
void to_json(nlohmann::json &json, const FractionalOrderKey &key);
void from_json(const nlohmann::json &json, FractionalOrderKey &key);

} // namespace tavrel
