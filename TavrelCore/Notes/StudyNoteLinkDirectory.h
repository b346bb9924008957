#pragma once

// The folders and decks of the library that note links can point at, besides other notes.

#include <QList>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <memory>

namespace tavrel {

class DeckRepository;

struct StudyNoteLinkTarget {
    QUuid id;
    QString name;

    friend bool operator==(const StudyNoteLinkTarget &, const StudyNoteLinkTarget &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteLinkTarget &target, std::size_t seed = 0) noexcept;

// Synchronous and never failing.
class StudyNoteLinkDirectory {
public:
    virtual ~StudyNoteLinkDirectory() = default;
    [[nodiscard]] virtual QList<StudyNoteLinkTarget> folderTargets() const = 0;
    [[nodiscard]] virtual QList<StudyNoteLinkTarget> deckTargets() const = 0;
};

// No targets at all.
class EmptyStudyNoteLinkDirectory final : public StudyNoteLinkDirectory {
public:
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override { return {}; }
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override { return {}; }
};

// The active folders and decks of the library, each list sorted by name in the user's locale as a
// file browser sorts (digit runs by value, letter case only between otherwise equal names; equal
// names keep the repository's order). Reads the repository on every call, and leaves out archived
// items itself whatever the repository returns.
class DeckBackedStudyNoteLinkDirectory final : public StudyNoteLinkDirectory {
public:
    explicit DeckBackedStudyNoteLinkDirectory(std::shared_ptr<DeckRepository> repository)
        : repository(std::move(repository))
    {
    }

    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override;
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override;

    std::shared_ptr<DeckRepository> repository;
};

} // namespace tavrel
