#pragma once

// Where the cards made from study notes came from: one origin per card, read back by a note's card
// list, its study session and the way from a card to its note. Every reader and writer of origins
// goes through this interface.

#include "Foundation/Error.h"
#include "Library/CardOriginForgetting.h"
#include "Notes/StudyNoteRecords.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrel {

[[nodiscard]] std::size_t qHash(const StudyNoteCardOrigin &origin, std::size_t seed = 0) noexcept;

// The work recorded together with origins succeeded and stays done, but the origins were not stored.
class StudyNoteCardOriginsNotRecorded : public Error {
public:
    explicit StudyNoteCardOriginsNotRecorded(std::exception_ptr underlying);

    std::exception_ptr underlying; // what kept the origins from being stored
};

// A store holds at most one origin per card; recording a card's origin again replaces it.
// Reads never fail: a store that cannot read answers as if it held no origins.
class StudyNoteCardOriginStore : public CardOriginForgetting {
public:
    virtual ~StudyNoteCardOriginStore() = default;

    // The note's origins, newest first; equal instants by the card id's upper-case text.
    [[nodiscard]] virtual QList<StudyNoteCardOrigin> originsOfNote(const QUuid &noteID) const = 0;
    [[nodiscard]] virtual std::optional<StudyNoteCardOrigin> origin(const QUuid &cardID) const = 0;
    // Entries only for the given cards that have an origin.
    [[nodiscard]] virtual QHash<QUuid, StudyNoteCardOrigin> originsOfCards(const QList<QUuid> &cardIDs) const = 0;

    // Stores every origin or, on the store's error, none of them.
    virtual void recordOrigins(const QList<StudyNoteCardOrigin> &origins) = 0;
    // Removes the cards' origins, skipping cards without one; on the store's error removes none.
    void deleteOrigins(const QList<QUuid> &cardIDs) override = 0;

    // Runs the work once and stores the origins with it, giving back the work's value. A failed work
    // propagates its own error and stores none of the origins; origins that cannot be stored after a
    // successful work fail the call with StudyNoteCardOriginsNotRecorded, the work staying done. With
    // no origins only the work runs.
    template <typename Work>
    std::invoke_result_t<Work &> recordOrigins(const QList<StudyNoteCardOrigin> &origins, Work &&work)
    {
        using Value = std::invoke_result_t<Work &>;
        if (origins.isEmpty())
            return std::invoke(work);
        if constexpr (std::is_void_v<Value>) {
            recordOriginsAlongWith(origins, [&work] { std::invoke(work); });
        } else {
            std::optional<Value> value;
            recordOriginsAlongWith(origins, [&work, &value] { value.emplace(std::invoke(work)); });
            return std::move(*value);
        }
    }

protected:
    // Called with at least one origin. This default suits a store that shares no transaction with
    // the work: it runs the work, then records the origins. A store sharing one stages the origins
    // first so that the work's own commit stores both.
    virtual void recordOriginsAlongWith(const QList<StudyNoteCardOrigin> &origins, const std::function<void()> &work);
};

// Keeps nothing: reads find no origin, writes do nothing and never fail.
class EmptyStudyNoteCardOriginStore : public StudyNoteCardOriginStore {
public:
    [[nodiscard]] QList<StudyNoteCardOrigin> originsOfNote(const QUuid &) const override { return {}; }
    [[nodiscard]] std::optional<StudyNoteCardOrigin> origin(const QUuid &) const override { return std::nullopt; }
    [[nodiscard]] QHash<QUuid, StudyNoteCardOrigin> originsOfCards(const QList<QUuid> &) const override { return {}; }
    void recordOrigins(const QList<StudyNoteCardOrigin> &) override {}
    void deleteOrigins(const QList<QUuid> &) override {}

    using StudyNoteCardOriginStore::recordOrigins;

protected:
    void recordOriginsAlongWith(const QList<StudyNoteCardOrigin> &, const std::function<void()> &work) override
    {
        work();
    }
};

// Origins held in memory: the twin of the stored origins for tests and previews. It shares no
// transaction, so the work runs before the origins are recorded.
class InMemoryStudyNoteCardOriginStore : public StudyNoteCardOriginStore {
public:
    [[nodiscard]] QList<StudyNoteCardOrigin> originsOfNote(const QUuid &noteID) const override;
    [[nodiscard]] std::optional<StudyNoteCardOrigin> origin(const QUuid &cardID) const override;
    [[nodiscard]] QHash<QUuid, StudyNoteCardOrigin> originsOfCards(const QList<QUuid> &cardIDs) const override;
    void recordOrigins(const QList<StudyNoteCardOrigin> &origins) override;
    void deleteOrigins(const QList<QUuid> &cardIDs) override;

    using StudyNoteCardOriginStore::recordOrigins;

    [[nodiscard]] qsizetype count() const { return m_origins.size(); }

private:
    QHash<QUuid, StudyNoteCardOrigin> m_origins; // by card id
};

} // namespace tavrel
