/*
 * Puts a wrapper in front of the default SQLite file system and passes each call on to the real
 * one, stepping in only at opening and syncing. `open` places the real file object right behind a
 * small header of its own, and the `methods` table finds it there for later calls on that file.
 * The header also points back to the watcher, whose atomic counters the accessors read. Build the
 * watcher before opening the connections to be watched, and close them before it is destroyed,
 * because open files keep using it.
 */
#pragma once

// SQLite's default file system with its flushes to disk watched: while one lives, every connection
// opened goes through it; each sync (fsync or fdatasync of a store file, its log or journal) is
// counted by the thread that made it, and one made on the watched thread first waits `delay`, as a
// flush on a busy disk does. A step that flushes on the window's thread then shows as a gap of its
// loop, whatever the disk of the machine running the test. The temporary files SQLite makes for a
// savepoint's journal grown past its memory (each named, created and removed in the temporary
// folder, again the disk's pace) are counted too, in all and by the watched thread.

#include "ObjectStore/SqliteProcess.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace tavrel::testing {

class SyncWatchVfs {
public:
    SyncWatchVfs(std::thread::id watched, std::chrono::milliseconds delay) : m_watched(watched), m_delay(delay)
    {
        // SQLite accepts process-wide configuration only before it is initialised, so the
        // preparation comes ahead of `sqlite3_initialize`.
        store::prepareSqliteProcess();
        sqlite3_initialize();
        // A null name asks for the current default. This must be read before the wrapper is
        // registered, or the lookup would return the wrapper and each call would be forwarded to
        // itself.
        m_real = sqlite3_vfs_find(nullptr);
        if (!m_real)
            throw std::runtime_error("no default SQLite file system");
        // Version 2 is the one that adds `xCurrentTimeInt64`; the system call hooks of version 3
        // stay null and SQLite does not look at them.
        m_vfs.iVersion = 2;
        // SQLite allocates this many bytes for each file it opens, so the header and the real file
        // object share one block. With 8-byte pointers the header takes 16 bytes, and a real
        // object of 120 would make 136.
        m_vfs.szOsFile = int(sizeof(File)) + m_real->szOsFile;
        m_vfs.mxPathname = m_real->mxPathname;
        m_vfs.zName = "tavrel-sync-watch";
        // The callbacks are plain C function pointers and cannot capture anything; this field is
        // how they get back to the object.
        m_vfs.pAppData = this;
        m_vfs.xOpen = &open;
        // The real file system is passed its own pointer, not the wrapper's, because it may read
        // its own fields through it. The forwards below do the same.
        m_vfs.xDelete = [](sqlite3_vfs *vfs, const char *name, int syncDir) {
            return real(vfs)->xDelete(real(vfs), name, syncDir);
        };
        m_vfs.xAccess = [](sqlite3_vfs *vfs, const char *name, int flags, int *out) {
            return real(vfs)->xAccess(real(vfs), name, flags, out);
        };
        m_vfs.xFullPathname = [](sqlite3_vfs *vfs, const char *name, int size, char *out) {
            return real(vfs)->xFullPathname(real(vfs), name, size, out);
        };
        m_vfs.xDlOpen = [](sqlite3_vfs *vfs, const char *name) { return real(vfs)->xDlOpen(real(vfs), name); };
        m_vfs.xDlError = [](sqlite3_vfs *vfs, int size, char *out) { real(vfs)->xDlError(real(vfs), size, out); };
        m_vfs.xDlSym = [](sqlite3_vfs *vfs, void *handle, const char *symbol) {
            return real(vfs)->xDlSym(real(vfs), handle, symbol);
        };
        m_vfs.xDlClose = [](sqlite3_vfs *vfs, void *handle) { real(vfs)->xDlClose(real(vfs), handle); };
        m_vfs.xRandomness = [](sqlite3_vfs *vfs, int size, char *out) {
            return real(vfs)->xRandomness(real(vfs), size, out);
        };
        m_vfs.xSleep = [](sqlite3_vfs *vfs, int microseconds) { return real(vfs)->xSleep(real(vfs), microseconds); };
        m_vfs.xCurrentTime = [](sqlite3_vfs *vfs, double *out) { return real(vfs)->xCurrentTime(real(vfs), out); };
        m_vfs.xGetLastError = [](sqlite3_vfs *vfs, int size, char *out) {
            return real(vfs)->xGetLastError(real(vfs), size, out);
        };
        m_vfs.xCurrentTimeInt64 = [](sqlite3_vfs *vfs, sqlite3_int64 *out) {
            return real(vfs)->xCurrentTimeInt64(real(vfs), out);
        };
        // The 1 makes this the default, so connections that name no file system get it. It comes
        // last, once the table is filled.
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~SyncWatchVfs()
    {
        // The wrapper leaves the list before its memory goes; registering the real one again with
        // 1 is allowed and makes it the default once more.
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(m_real, 1);
    }
    // SQLite holds the address of `m_vfs`, and `pAppData` points at this object, so a copy would
    // carry pointers to the original.
    SyncWatchVfs(const SyncWatchVfs &) = delete;
    SyncWatchVfs &operator=(const SyncWatchVfs &) = delete;

    [[nodiscard]] int syncsOnWatchedThread() const { return m_watchedSyncs.load(); }
    [[nodiscard]] int syncsOnOtherThreads() const { return m_otherSyncs.load(); }
    [[nodiscard]] int savepointJournalFiles() const { return m_subjournals.load(); }
    [[nodiscard]] int savepointJournalFilesOnWatchedThread() const { return m_watchedSubjournals.load(); }

private:
    // `base` must stay the first member: SQLite knows only a `sqlite3_file` pointer, and the casts
    // here rely on both having the same address.
    struct File {
        sqlite3_file base;
        SyncWatchVfs *owner;
        // One header further on is where the real file object begins, in the extra room asked for
        // through `szOsFile`.
        [[nodiscard]] sqlite3_file *inner() { return reinterpret_cast<sqlite3_file *>(this + 1); }
    };

    static sqlite3_vfs *real(sqlite3_vfs *vfs) { return static_cast<SyncWatchVfs *>(vfs->pAppData)->m_real; }
    static sqlite3_file *inner(sqlite3_file *file) { return reinterpret_cast<File *>(file)->inner(); }

    static int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *watched = reinterpret_cast<File *>(file);
        watched->owner = static_cast<SyncWatchVfs *>(vfs->pAppData);
        // Counted before the real open, so an attempt that fails is counted too.
        if (flags & SQLITE_OPEN_SUBJOURNAL) {
            ++watched->owner->m_subjournals;
            if (std::this_thread::get_id() == watched->owner->m_watched)
                ++watched->owner->m_watchedSubjournals;
        }
        // Clears the real object so that its method pointer reads as null if the real open fails
        // without setting it.
        std::memset(watched->inner(), 0, std::size_t(real(vfs)->szOsFile));
        const int rc = real(vfs)->xOpen(real(vfs), name, watched->inner(), flags, outFlags);
        // SQLite calls `xClose` after an open whenever the methods are set, even if the open
        // failed. Mirroring the real file's state means a close reaches it exactly when it expects
        // one.
        watched->base.pMethods = watched->inner()->pMethods ? &methods : nullptr;
        return rc;
    }

    static int sync(sqlite3_file *file, int flags)
    {
        SyncWatchVfs &owner = *reinterpret_cast<File *>(file)->owner;
        // Compares the calling thread, not the connection: one connection used from two threads
        // adds to both counters. With a delay of 50 ms, three syncs on the watched thread hold it
        // for at least 150 ms, plus the real flushes.
        if (std::this_thread::get_id() == owner.m_watched) {
            ++owner.m_watchedSyncs;
            std::this_thread::sleep_for(owner.m_delay);
        } else {
            ++owner.m_otherSyncs;
        }
        return inner(file)->pMethods->xSync(inner(file), flags);
    }

    // The entries are positional and must keep the order of `sqlite3_io_methods`. Version 3 covers
    // the shared memory calls that a write-ahead log uses and the memory-mapped fetches. Closing
    // clears the method pointer afterwards, which marks the file as closed.
    static inline const sqlite3_io_methods methods = {
        3,
        [](sqlite3_file *file) {
            const int rc = inner(file)->pMethods->xClose(inner(file));
            file->pMethods = nullptr;
            return rc;
        },
        [](sqlite3_file *file, void *out, int amount, sqlite3_int64 offset) {
            return inner(file)->pMethods->xRead(inner(file), out, amount, offset);
        },
        [](sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset) {
            return inner(file)->pMethods->xWrite(inner(file), data, amount, offset);
        },
        [](sqlite3_file *file, sqlite3_int64 size) { return inner(file)->pMethods->xTruncate(inner(file), size); },
        &sync,
        [](sqlite3_file *file, sqlite3_int64 *size) { return inner(file)->pMethods->xFileSize(inner(file), size); },
        [](sqlite3_file *file, int lock) { return inner(file)->pMethods->xLock(inner(file), lock); },
        [](sqlite3_file *file, int lock) { return inner(file)->pMethods->xUnlock(inner(file), lock); },
        [](sqlite3_file *file, int *out) { return inner(file)->pMethods->xCheckReservedLock(inner(file), out); },
        [](sqlite3_file *file, int op, void *argument) {
            return inner(file)->pMethods->xFileControl(inner(file), op, argument);
        },
        [](sqlite3_file *file) { return inner(file)->pMethods->xSectorSize(inner(file)); },
        [](sqlite3_file *file) { return inner(file)->pMethods->xDeviceCharacteristics(inner(file)); },
        [](sqlite3_file *file, int region, int size, int extend, void volatile **out) {
            return inner(file)->pMethods->xShmMap(inner(file), region, size, extend, out);
        },
        [](sqlite3_file *file, int offset, int count, int flags) {
            return inner(file)->pMethods->xShmLock(inner(file), offset, count, flags);
        },
        [](sqlite3_file *file) { inner(file)->pMethods->xShmBarrier(inner(file)); },
        [](sqlite3_file *file, int deleteFlag) { return inner(file)->pMethods->xShmUnmap(inner(file), deleteFlag); },
        [](sqlite3_file *file, sqlite3_int64 offset, int amount, void **out) {
            return inner(file)->pMethods->xFetch(inner(file), offset, amount, out);
        },
        [](sqlite3_file *file, sqlite3_int64 offset, void *page) {
            return inner(file)->pMethods->xUnfetch(inner(file), offset, page);
        },
    };

    std::thread::id m_watched;
    std::chrono::milliseconds m_delay;
    sqlite3_vfs *m_real = nullptr;
    // Zeroed, so fields the constructor does not set are null. SQLite links this struct into its
    // own list, so it has to stay in place while registered.
    sqlite3_vfs m_vfs{};
    // Atomic because connections on several threads may sync at once while a test reads the
    // totals.
    std::atomic<int> m_watchedSyncs{0};
    std::atomic<int> m_otherSyncs{0};
    // Counts every savepoint journal, those of the watched thread included, unlike the two sync
    // counters, which do not overlap: three on the watched thread and two elsewhere read as 5 here
    // and 3 below.
    std::atomic<int> m_subjournals{0};
    std::atomic<int> m_watchedSubjournals{0};
};

} // namespace tavrel::testing
