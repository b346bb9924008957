#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

class QDateTime;

namespace tavrel::store {

// An instant with microsecond precision, stored as microseconds since 1970-01-01 UTC.
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

[[nodiscard]] Instant instantNow();
[[nodiscard]] Instant instantFromDateTime(const QDateTime &dateTime);
[[nodiscard]] QDateTime dateTimeFromInstant(Instant instant); // UTC, milliseconds

// The stored types of a property. The last two are relationship ends.
enum class PropertyType { text, uuid, int64, real, boolean, instant, bytes, int64Array, toOne, toMany };

// One property value of a row; the empty state is "absent" (SQL NULL).
class Value {
public:
    using Storage = std::variant<std::monostate, QString, QUuid, std::int64_t, double, bool, Instant,
                                 QByteArray, std::vector<std::int64_t>>;

    Value() = default;
    Value(std::nullopt_t) {}
    Value(QString v) : m_storage(std::move(v)) {}
    Value(const char *v) : m_storage(QString::fromUtf8(v)) {}
    Value(QUuid v) : m_storage(v) {}
    Value(int v) : m_storage(std::int64_t{v}) {}
    Value(long v) : m_storage(std::int64_t{v}) {}
    Value(long long v) : m_storage(std::int64_t{v}) {}
    Value(double v) : m_storage(v) {}
    Value(bool v) : m_storage(v) {}
    Value(Instant v) : m_storage(v) {}
    Value(QByteArray v) : m_storage(std::move(v)) {}
    Value(std::vector<std::int64_t> v) : m_storage(std::move(v)) {}
    template <class T>
    Value(const std::optional<T> &v)
    {
        if (v)
            *this = Value(*v);
    }

    [[nodiscard]] bool isNull() const { return std::holds_alternative<std::monostate>(m_storage); }
    [[nodiscard]] const Storage &storage() const { return m_storage; }
    template <class T>
    [[nodiscard]] const T *getIf() const { return std::get_if<T>(&m_storage); }
    // Whether the value may be stored in a property of the given type (absent fits every type).
    [[nodiscard]] bool fits(PropertyType type) const;

    friend bool operator==(const Value &, const Value &) = default;

private:
    Storage m_storage;
};

[[nodiscard]] QString typeName(PropertyType type);

// Whether UTF-8 can hold the text exactly: false when it has an unpaired surrogate.
[[nodiscard]] bool isValidText(QStringView text);
// NaN is never stored (SQLite would turn it into an absent value); infinities only where allowed.
[[nodiscard]] bool isStorableReal(double value, bool allowsInfinity);

} // namespace tavrel::store
