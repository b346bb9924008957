#pragma once

// An SQLite VFS for tests that passes everything to the default one, except that once armed
// it fails writes: the n-th write with an I/O error, or every write from the n-th on that
// needs new space with a full disk. While a FaultyVfs exists it is SQLite's default, so every
// connection opened meanwhile (stores, copies) goes through it.

#include <QString>

namespace tavrel::store::testing {

class FaultyVfs {
public:
    enum class Fault {
        ioError,  // the n-th write fails with SQLITE_IOERR_WRITE (once)
        diskFull, // every write from the n-th on that grows its file fails with SQLITE_FULL
    };

    FaultyVfs();
    ~FaultyVfs();
    FaultyVfs(const FaultyVfs &) = delete;
    FaultyVfs &operator=(const FaultyVfs &) = delete;

    // Counts writes from now on and fails as described; nth starts at 1. Only files whose path
    // contains `pathPart` count (all when empty).
    void arm(Fault fault, int nth, const QString &pathPart = {});
    void disarm();
    // Writes counted since arm().
    [[nodiscard]] int writes() const;
    [[nodiscard]] int failures() const;
};

} // namespace tavrel::store::testing
