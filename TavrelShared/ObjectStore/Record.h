#pragma once

#include "ObjectStore/Schema.h"
#include "ObjectStore/Value.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

namespace tavrel::store {

namespace detail {
struct RecordData;
void retain(RecordData *data) noexcept;
void release(RecordData *data) noexcept;

// A counted reference to a row's data (records are used on one thread, like their context).
class RecordRef {
public:
    RecordRef() = default;
    RecordRef(std::nullptr_t) {}
    explicit RecordRef(RecordData *data) noexcept : m_data(data) { if (m_data) retain(m_data); }
    RecordRef(const RecordRef &other) noexcept : RecordRef(other.m_data) {}
    RecordRef(RecordRef &&other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}
    RecordRef &operator=(RecordRef other) noexcept
    {
        std::swap(m_data, other.m_data);
        return *this;
    }
    ~RecordRef()
    {
        if (m_data)
            release(m_data);
    }
    [[nodiscard]] RecordData *get() const noexcept { return m_data; }
    RecordData *operator->() const noexcept { return m_data; }
    RecordData &operator*() const noexcept { return *m_data; }
    explicit operator bool() const noexcept { return m_data != nullptr; }
    friend bool operator==(const RecordRef &a, const RecordRef &b) noexcept { return a.m_data == b.m_data; }

private:
    RecordData *m_data = nullptr;
};
}

// The store's identifier of a row: its entity and an integer that is never reused within
// the entity. A record has one from its insertion on; before that `row` is 0.
struct RecordId {
    int entity = -1;
    std::int64_t row = 0;
    friend bool operator==(const RecordId &, const RecordId &) = default;
};

// A generic row: a handle to the values of one row of an entity. Copies share the row.
// Typed record classes are thin views over this. Writing to an inserted record changes the
// row inside its context's unsaved changes; the change becomes durable at the context's save.
class Record {
public:
    Record() = default; // no row

    // A new row that no context holds yet, with the declared defaults applied.
    [[nodiscard]] static Record create(const std::shared_ptr<const Schema> &schema, QStringView entity);

    [[nodiscard]] bool isValid() const { return bool(d); }
    explicit operator bool() const { return isValid(); }

    [[nodiscard]] const Entity &entity() const;
    [[nodiscard]] const std::shared_ptr<const Schema> &schema() const;
    [[nodiscard]] RecordId id() const;
    [[nodiscard]] bool isInserted() const;
    // The row was deleted (directly or by a delete rule) in its context.
    [[nodiscard]] bool isDeleted() const;

    // Attribute access by name or by property index. Throws ObjectStoreError
    // (unknownProperty, typeMismatch, missingValue, uniqueViolation).
    [[nodiscard]] const Value &value(QStringView property) const;
    [[nodiscard]] const Value &value(int property) const;
    void set(QStringView property, Value value);
    void set(int property, Value value);

    // The value as T, or nullopt when absent. Throws typeMismatch when it holds another type.
    template <class T>
    [[nodiscard]] std::optional<T> get(QStringView property) const
    {
        const Value &v = value(property);
        if (v.isNull())
            return std::nullopt;
        if (const T *t = v.getIf<T>())
            return *t;
        throwTypeMismatch(property);
    }

    // Relationships. Linking an inserted record with one that is not inserted inserts the
    // other into the same context.
    [[nodiscard]] Record toOne(QStringView property) const;       // invalid Record when absent
    [[nodiscard]] std::vector<Record> toMany(QStringView property) const; // in insertion order
    void setToOne(QStringView property, const Record &target);     // an invalid Record clears
    void addToMany(QStringView property, const Record &member);
    void removeFromMany(QStringView property, const Record &member);

    // Equality is row identity: the same stored row, whichever context or handle.
    friend bool operator==(const Record &a, const Record &b);
    [[nodiscard]] std::size_t hash() const;

private:
    friend struct detail::RecordData;
    friend class ModelContext;
    friend class RecordWriteGroup;
    explicit Record(detail::RecordRef data) : d(std::move(data)) {}
    [[noreturn]] void throwTypeMismatch(QStringView property) const;
    detail::RecordRef d;
};

// Several attribute writes of one stored record as one statement. While the group is open, the
// record's writes (Record::set, and so the typed setters) are checked as they come and show in the
// record at once; write() stores them together. A group closed without write() puts the record's
// values back, nothing stored. A record no context holds is written as always, and a group opened
// while another is open on the record leaves the writes to that one.
class RecordWriteGroup {
public:
    explicit RecordWriteGroup(const Record &record);
    ~RecordWriteGroup();
    RecordWriteGroup(const RecordWriteGroup &) = delete;
    RecordWriteGroup &operator=(const RecordWriteGroup &) = delete;

    // Throws as the writes one after another would (a conflict is then found write by write).
    void write();

    // A write the group holds: the column and its value before the group.
    struct Held {
        int column;
        Value before;
    };

private:
    Record m_record;
    std::vector<Held> m_held;
    bool m_open = false;
};

} // namespace tavrel::store

template <>
struct std::hash<tavrel::store::Record> {
    std::size_t operator()(const tavrel::store::Record &r) const noexcept { return r.hash(); }
};
