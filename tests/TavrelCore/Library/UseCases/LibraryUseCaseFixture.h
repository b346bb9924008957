#pragma once

// The in-memory library behind the use-case tests, with a count of writes and
// a way to fail one chosen write.

#include "Library/LibraryFixtures.h"

#include "Foundation/DomainValidationError.h"
#include "Library/InMemoryDeckRepository.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tavrel::testing {

struct StoreFailure : std::runtime_error {
    StoreFailure() : std::runtime_error("store failure") {}
};

// The case a call raises, or none when it returns.
inline std::optional<DomainValidationError::Case> caseOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const DomainValidationError &error) {
        return error.errorCase();
    }
    return std::nullopt;
}

class LibraryUseCaseTest : public ::testing::Test {
protected:
    const QDateTime now = instant("2026-03-01T12:00:00Z");
    std::shared_ptr<InMemoryDeckRepository> repository =
        std::make_shared<InMemoryDeckRepository>([this] { return now; });
    QStringList writes;            // every write the repository was asked for, in order
    QString failingWrite;          // the operation that throws StoreFailure ...
    int failOnOccurrence = 1;      // ... on this occurrence

    void SetUp() override
    {
        repository->setWriteHook([this](QStringView operation) {
            writes.append(operation.toString());
            if (operation == failingWrite && writes.count(failingWrite) == failOnOccurrence)
                throw StoreFailure();
        });
    }

    Folder addFolder(const QString &name, std::optional<QUuid> parent = std::nullopt)
    {
        Folder f = folder(name, parent);
        repository->createFolder(f);
        return f;
    }

    Deck addDeck(const QString &title, std::optional<QUuid> folderID = std::nullopt)
    {
        Deck d = deck(title, folderID);
        repository->createDeck(d);
        return d;
    }

    // Writes from here on.
    void resetWrites() { writes.clear(); }
};

} // namespace tavrel::testing
