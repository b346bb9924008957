#pragma once

// Doubles for the media store tests and benchmarks: an image storage that counts its loads, and
// index backends that count, fail or hold nothing.

#include "CardContent/ImageStorage.h"
#include "Media/MediaIndex.h"
#include "ThrownError.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>

namespace tavrel::mediatest {

class CountingImageStorage : public InMemoryImageStorage {
public:
    std::atomic<int> loads{0};
    std::atomic<int> stores{0};

protected:
    void storeImage(const QByteArray &data, const QString &identifier) override
    {
        ++stores;
        InMemoryImageStorage::storeImage(data, identifier);
    }
    std::optional<QByteArray> fetchImage(const QString &identifier) override
    {
        ++loads;
        return InMemoryImageStorage::fetchImage(identifier);
    }
};

// An in-memory index whose saves can be made to fail; it counts the saves that reached it.
class ControlledIndex final : public MediaIndexBackend {
public:
    explicit ControlledIndex(std::optional<MediaIndexFile> initial = MediaIndexFile{}) : m_initial(std::move(initial)) {}

    std::optional<MediaIndexFile> load() override { return m_initial; }
    void save(const MediaIndexFile &current, const QSet<QString> &changedKeys) override
    {
        if (failSaves)
            throw std::runtime_error("index write refused");
        ++saves;
        lastChangedKeys = changedKeys;
        if (keepsCopy)
            saved = current;
    }

    bool failSaves = false;
    // A kept copy makes the store's next change copy its whole index; benchmarks turn it off.
    bool keepsCopy = true;
    int saves = 0;
    QSet<QString> lastChangedKeys;
    MediaIndexFile saved;

private:
    std::optional<MediaIndexFile> m_initial;
};

using tavrel::testing::errorThrownBy;

// A clock the test moves by hand.
struct ManualClock {
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    [[nodiscard]] auto function()
    {
        return [this] { return now; };
    }
};

} // namespace tavrel::mediatest
