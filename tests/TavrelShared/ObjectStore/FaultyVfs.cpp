/*
 * Puts a wrapper around SQLite's default VFS that can make chosen writes fail. While a FaultyVfs
 * exists the wrapper is the default, so databases opened without naming a VFS go through
 * faultyOpen(), which places a small header before the real file object. The I/O functions pass
 * their calls on to the real file, and only faultyWrite() counts and fails. The settings and
 * counters are one process-wide state, shared by all FaultyVfs objects and open files.
 */
#include "FaultyVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace tavrel::store::testing {

namespace {

struct State {
    sqlite3_vfs vfs{};
    // Null until the first FaultyVfs is made, and then also the sign that the setup is done.
    sqlite3_vfs *real = nullptr;
    bool armed = false;
    FaultyVfs::Fault fault = FaultyVfs::Fault::ioError;
    // Counted from 1, since the write counter is raised before it is compared: 1 hits the first
    // counted write.
    int nth = 0;
    int writes = 0;
    int failures = 0;
    std::string pathPart;
};

// Connections opened through the VFS keep pointing at it, so it lives as long as the process.
State &state()
{
    static State s;
    return s;
}

struct FaultyFile {
    // Must stay the first member, because SQLite passes a pointer to it and the functions below
    // cast that back to the whole struct.
    sqlite3_file base;
    bool counted;
    // The real file follows in the same allocation.
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};
// The real file starts right after this struct, so the size must be a multiple of pointer
// alignment or that file would be misaligned.
static_assert(sizeof(FaultyFile) % alignof(void *) == 0);

sqlite3_file *realOf(sqlite3_file *f)
{
    return reinterpret_cast<FaultyFile *>(f)->real();
}

int faultyClose(sqlite3_file *f)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int faultyRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xRead(r, buffer, amount, offset);
}
int faultyWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    State &s = state();
    sqlite3_file *r = realOf(f);
    if (s.armed && reinterpret_cast<FaultyFile *>(f)->counted) {
        ++s.writes;
        // An I/O error strikes exactly once, at the nth counted write; later ones go through.
        if (s.fault == FaultyVfs::Fault::ioError && s.writes == s.nth) {
            ++s.failures;
            return SQLITE_IOERR_WRITE;
        }
        // A full disk lasts from the nth write on, but stops only writes that would make the file
        // grow. In a file of 8192 bytes, 4096 bytes at offset 4096 still go through, while the
        // same at offset 8192 fail.
        if (s.fault == FaultyVfs::Fault::diskFull && s.writes >= s.nth) {
            sqlite3_int64 size = 0;
            r->pMethods->xFileSize(r, &size);
            if (offset + amount > size) {
                ++s.failures;
                return SQLITE_FULL;
            }
        }
    }
    return r->pMethods->xWrite(r, buffer, amount, offset);
}
int faultyTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xTruncate(r, size);
}
int faultySync(sqlite3_file *f, int flags)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xSync(r, flags);
}
int faultyFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xFileSize(r, size);
}
int faultyLock(sqlite3_file *f, int level)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xLock(r, level);
}
int faultyUnlock(sqlite3_file *f, int level)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xUnlock(r, level);
}
int faultyCheckReservedLock(sqlite3_file *f, int *out)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xCheckReservedLock(r, out);
}
int faultyFileControl(sqlite3_file *f, int op, void *arg)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xFileControl(r, op, arg);
}
int faultySectorSize(sqlite3_file *f)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xSectorSize(r);
}
int faultyDeviceCharacteristics(sqlite3_file *f)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xDeviceCharacteristics(r);
}
int faultyShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xShmMap(r, region, size, extend, out);
}
int faultyShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xShmLock(r, offset, n, flags);
}
void faultyShmBarrier(sqlite3_file *f)
{
    sqlite3_file *r = realOf(f);
    r->pMethods->xShmBarrier(r);
}
int faultyShmUnmap(sqlite3_file *f, int deleteFlag)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xShmUnmap(r, deleteFlag);
}
int faultyFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xFetch(r, offset, amount, out);
}
int faultyUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    sqlite3_file *r = realOf(f);
    return r->pMethods->xUnfetch(r, offset, page);
}

// The 3 is the interface version, which tells SQLite that the shared-memory and fetch entries are
// present too. The order of the entries is fixed by SQLite's struct.
const sqlite3_io_methods faultyMethods = {
    3,
    faultyClose,
    faultyRead,
    faultyWrite,
    faultyTruncate,
    faultySync,
    faultyFileSize,
    faultyLock,
    faultyUnlock,
    faultyCheckReservedLock,
    faultyFileControl,
    faultySectorSize,
    faultyDeviceCharacteristics,
    faultyShmMap,
    faultyShmLock,
    faultyShmBarrier,
    faultyShmUnmap,
    faultyFetch,
    faultyUnfetch,
};

int faultyOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    State &s = state();
    auto *f = reinterpret_cast<FaultyFile *>(file);
    f->base.pMethods = nullptr;
    // SQLite passes no name for some temporary files; those count only when no path filter is set.
    f->counted = s.pathPart.empty() || (name && std::strstr(name, s.pathPart.c_str()));
    sqlite3_file *r = f->real();
    std::memset(r, 0, std::size_t(s.real->szOsFile));
    // The real VFS gets its own pointer, not the wrapper's, because it may rely on its own data.
    const int rc = s.real->xOpen(s.real, name, r, flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, also after a failed open.
    if (r->pMethods)
        f->base.pMethods = &faultyMethods;
    return rc;
}

} // namespace

FaultyVfs::FaultyVfs()
{
    State &s = state();
    if (!s.real) {
        // Looked up before the wrapper is registered as default and only once; a later lookup
        // could return the wrapper, which would then call itself.
        s.real = sqlite3_vfs_find(nullptr);
        s.vfs = *s.real;
        s.vfs.pNext = nullptr;
        s.vfs.zName = "tavrel-faulty";
        // SQLite allocates this many bytes per file, so it must cover the header and the real file
        // behind it.
        s.vfs.szOsFile = int(sizeof(FaultyFile)) + s.real->szOsFile;
        s.vfs.xOpen = faultyOpen;
    }
    disarm();
    // The 1 makes it the default VFS.
    sqlite3_vfs_register(&s.vfs, 1);
}

FaultyVfs::~FaultyVfs()
{
    disarm();
    sqlite3_vfs_unregister(&state().vfs);
}

// Restarts both counters, so nth is relative to this call. Files already open keep the counting
// choice made when they were opened.
void FaultyVfs::arm(Fault fault, int nth, const QString &pathPart)
{
    State &s = state();
    s.fault = fault;
    s.nth = nth;
    s.writes = 0;
    s.failures = 0;
    s.pathPart = pathPart.toStdString();
    s.armed = true;
}

void FaultyVfs::disarm()
{
    // The path filter goes too: whether a file counts is settled when it opens, and a store opened
    // before the next arm() (by a later test in this process) must count whatever the last one filtered.
    State &s = state();
    s.armed = false;
    s.pathPart.clear();
}

// Both counters outlast disarm() and are cleared only by the next arm(), so they can be read after
// the faults are switched off.
int FaultyVfs::writes() const { return state().writes; }
int FaultyVfs::failures() const { return state().failures; }

} // namespace tavrel::store::testing
