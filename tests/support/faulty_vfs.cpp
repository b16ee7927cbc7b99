/*
 * Puts a thin layer between SQLite and the platform's default VFS so that a test can make the disk
 * look full or end the process at a chosen sync. Once install() has run, a database opened without
 * naming a VFS goes through xOpen, which places the real file behind ours and hands SQLite
 * kMethods; those calls then forward to the real file. The switches and the sync counter live in
 * one global State, shared by every open file and changed without locking. Connections must be
 * closed before uninstall(), which clears that State.
 */
#include "support/faulty_vfs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

namespace zbtest::faulty_vfs {
namespace {

struct State {
    sqlite3_vfs* real = nullptr;
    // SQLite links this very object into its list of VFSes, so it must stay in place while
    // registered.
    sqlite3_vfs vfs{};
    int syncs = 0;
    // 0 never kills, because the count is raised before it is compared and so starts at 1.
    int killAfter = 0;
    bool failWrites = false;
};
State g;

// Our file: the real one lives in the bytes right after it.
struct File {
    // Must stay first: SQLite knows the file only as a sqlite3_file*, which is cast back to File*.
    sqlite3_file base;
    sqlite3_file* real;
    bool shmMapped;  // this connection's shared memory is in place: it needs no more room
};

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

int xClose(sqlite3_file* f) {
    sqlite3_file* r = real(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    return real(f)->pMethods->xRead(real(f), buf, n, at);
}
int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    // Refused before the real file is touched, so its old bytes stay as they were.
    if (g.failWrites) return SQLITE_FULL;
    return real(f)->pMethods->xWrite(real(f), buf, n, at);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (g.failWrites) return SQLITE_FULL;
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags) {
    const int rc = real(f)->pMethods->xSync(real(f), flags);
    // The real sync has finished by now, so its data is down before the process ends. After
    // killAfterSync(2) the first sync returns normally and the second exits here, with no
    // destructors or stdio flushing.
    if (++g.syncs == g.killAfter) ::_exit(kKilledStatus);
    return rc;
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
// A full disk has no room for a new shared-memory file: the journal cannot be opened at all.
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    File* ours = reinterpret_cast<File*>(f);
    if (g.failWrites && !ours->shmMapped) return SQLITE_IOERR_SHMSIZE;
    const int rc = real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    if (rc == SQLITE_OK) ours->shmMapped = true;
    return rc;
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
    real(f)->pMethods->xShmBarrier(real(f));
}
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
    reinterpret_cast<File*>(f)->shmMapped = false;
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    // No memory-mapped reads: every byte goes through xRead above.
    (void)f, (void)at, (void)n;
    *out = nullptr;
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

// Filled by position, so the order must match sqlite3_io_methods; version 3 is what makes SQLite
// look at the shared-memory and fetch entries.
const sqlite3_io_methods kMethods = {
    3,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    xShmMap,
    xShmLock,
    xShmBarrier,
    xShmUnmap,
    xFetch,
    xUnfetch,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* ours = reinterpret_cast<File*>(f);
    ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
    ours->shmMapped = false;
    // Zeroed so that pMethods reads as null, which xClose tests, until the real open sets it.
    std::memset(ours->real, 0, static_cast<size_t>(g.real->szOsFile));
    const int rc = g.real->xOpen(g.real, name, ours->real, flags, outFlags);
    // SQLite calls xClose only when pMethods is set, so a failed open leaves it null.
    ours->base.pMethods = rc == SQLITE_OK ? &kMethods : nullptr;
    return rc;
}
// Still works while writes fail, and a directory sync asked for here is not counted by xSync.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return g.real->xDelete(g.real, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g.real->xAccess(g.real, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g.real->xFullPathname(g.real, name, n, out);
}
int xRandomness(sqlite3_vfs*, int n, char* out) {
    return g.real->xRandomness(g.real, n, out);
}
int xSleep(sqlite3_vfs*, int us) {
    return g.real->xSleep(g.real, us);
}
int xCurrentTime(sqlite3_vfs*, double* out) {
    return g.real->xCurrentTime(g.real, out);
}
int xGetLastError(sqlite3_vfs*, int n, char* out) {
    return g.real->xGetLastError(g.real, n, out);
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g.real->xCurrentTimeInt64(g.real, out);
}
}  // namespace

void install() {
    // A second pass would find our own VFS as the default and make it forward to itself without
    // end.
    if (g.real) return;
    g.real = sqlite3_vfs_find(nullptr);
    sqlite3_vfs& v = g.vfs;
    v.iVersion = 2;
    // SQLite allocates this many bytes per file: our header plus the room the real VFS asks for.
    v.szOsFile = static_cast<int>(sizeof(File)) + g.real->szOsFile;
    v.mxPathname = g.real->mxPathname;
    v.zName = "zbtest-faulty";
    v.xOpen = xOpen;
    v.xDelete = xDelete;
    v.xAccess = xAccess;
    v.xFullPathname = xFullPathname;
    v.xDlOpen = g.real->xDlOpen;
    v.xDlError = g.real->xDlError;
    v.xDlSym = g.real->xDlSym;
    v.xDlClose = g.real->xDlClose;
    v.xRandomness = xRandomness;
    v.xSleep = xSleep;
    v.xCurrentTime = xCurrentTime;
    v.xGetLastError = xGetLastError;
    v.xCurrentTimeInt64 = xCurrentTimeInt64;
    sqlite3_vfs_register(&g.vfs, 1);
}

void uninstall() {
    if (!g.real) return;
    sqlite3_vfs_unregister(&g.vfs);
    // Makes the real VFS the default again; clearing State afterwards also drops the counter and
    // both switches.
    sqlite3_vfs_register(g.real, 1);
    g = State{};
}

void killAfterSync(int n) {
    // Restarts the count, so n is measured from this call and not from install().
    g.syncs = 0;
    g.killAfter = n;
}

void failWrites(bool on) {
    g.failWrites = on;
}

int syncs() {
    return g.syncs;
}

}  // namespace zbtest::faulty_vfs
