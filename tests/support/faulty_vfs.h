// A file layer for the settings store's fault tests: it sits in front of SQLite's own and can
// make every write fail as on a full disk, or end the process right after the N-th disk sync,
// as a kill at that moment would. Installed as the default for the process that calls install().
#pragma once

namespace zbtest::faulty_vfs {

constexpr int kKilledStatus = 86;  // exit status of a process ended at a sync point

void install();
void uninstall();
// 0 means "never". Counting starts afresh with each call.
void killAfterSync(int n);
// Every write (and truncation) fails with "database or disk is full" while on, and a connection
// that has no shared memory for the journal yet cannot get any ("disk I/O error"), as on a real
// full disk when no "-shm" file is there (the usual state after a clean exit).
void failWrites(bool on);
int syncs();

}  // namespace zbtest::faulty_vfs
