#pragma once

// Coordination between running copies through advisory whole-file locks (flock, exclusive, never
// waiting): one instance marker per process in ".instances", kept locked for its life, and the one
// library lock ".library.lock", whose file names its holder. A lock belongs to the open file, so
// closing it or ending the process releases it; a crashed copy leaves no held lock behind.

#include "LibraryLocation/LibraryManifest.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace tavrel {

class LibraryInstanceMarker {
public:
    // Creates ".instances" and "<pid>.lock" in it (0644, close-on-exec) and locks the file.
    // Throws LibraryFileError (errno of the open or the lock); no descriptor is leaked.
    LibraryInstanceMarker(const QString &directory, std::int32_t processIdentifier);
    ~LibraryInstanceMarker();
    LibraryInstanceMarker(const LibraryInstanceMarker &) = delete;
    LibraryInstanceMarker &operator=(const LibraryInstanceMarker &) = delete;

    [[nodiscard]] const QString &directory() const { return m_directory; }

    // Whether that process holds its marker. A marker nobody holds is stale: it is deleted and the
    // answer is false. A missing marker is false and is not created. Never throws.
    [[nodiscard]] static bool isProcessRunning(std::int32_t processIdentifier, const QString &directory);

private:
    QString m_directory;
    int m_descriptor = -1;
};

class LibraryLock {
public:
    using Holder = LibraryLockHolder;

    struct HeldElsewhere {
        std::optional<Holder> holder; // absent when the file held no readable record
    };
    using Outcome = std::variant<std::unique_ptr<LibraryLock>, HeldElsewhere>;

    // Opens (creating, 0644, close-on-exec) and tries to lock the file. Taken: the file is truncated
    // and holds exactly `holder` as compact JSON. Held by another open file: its record. Throws
    // LibraryFileError when the open fails or the lock fails for any reason but EWOULDBLOCK.
    [[nodiscard]] static Outcome acquire(const QString &url, const Holder &holder);

    ~LibraryLock();
    LibraryLock(const LibraryLock &) = delete;
    LibraryLock &operator=(const LibraryLock &) = delete;

    [[nodiscard]] const QString &url() const { return m_url; }

private:
    LibraryLock(QString url, int descriptor) : m_url(std::move(url)), m_descriptor(descriptor) {}
    QString m_url;
    int m_descriptor = -1;
};

} // namespace tavrel
