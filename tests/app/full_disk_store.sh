#!/bin/sh
# The settings file on a disk with no room left, as a clean exit leaves it (no "-shm" beside it)
# and as a crash leaves it (a journal with the last best in it): the game plays on from the values
# the file holds (best scores, tutorial done), says once on stderr that it cannot save, exits with
# status 1, names the problem in its report, and leaves the file as it was. Once there is room
# again, the store is written as usual. The disk is a small tmpfs in a mount namespace of this
# test's own (as root, or as the root of a user namespace); where none can be made, the test is
# skipped (77).
set -eu
bin=$1 dir=$2
if [ "${3:-}" != inside ]; then
    rm -rf "$dir" && mkdir -p "$dir/disk"
    if [ "$(id -u)" -eq 0 ]; then ns="unshare -m"; else ns="unshare -rm"; fi
    if ! $ns sh -c "mount -t tmpfs -o size=1m tmpfs '$dir/disk'" 2>/dev/null; then
        echo "skipped: no small tmpfs can be mounted here (needs root or user namespaces)"
        exit 77
    fi
    exec $ns sh "$0" "$bin" "$dir" inside
fi

disk=$dir/disk
for state in clean crashed; do
    mount -t tmpfs -o size=1m tmpfs "$disk"
    mkdir "$disk/data"
    python3 - "$disk/data/settings.db" "$state" <<'PY'
import os, sqlite3, sys
path, state = sys.argv[1], sys.argv[2]
db = sqlite3.connect(path)
db.execute("PRAGMA journal_mode=WAL")
db.execute("CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")
db.executemany("INSERT INTO settings VALUES (?, ?)",
               [("SCORE_1", "900"), ("SCORE_2", "500"), ("SCORE_3", "200"), ("TUTOFLG", "1")])
db.commit()
if state == "clean":
    db.close()
    sys.exit(0)
# A new best lands in the journal, then the process dies without closing the store. Its
# shared-memory file is removed, so that the journal cannot be opened as usual on the full disk
# and has to be read by the game's other way.
db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
db.execute("UPDATE settings SET value = '1200' WHERE key = 'SCORE_1'")
db.execute("UPDATE settings SET value = '900' WHERE key = 'SCORE_2'")
db.execute("UPDATE settings SET value = '500' WHERE key = 'SCORE_3'")
db.commit()
os.remove(path + "-shm")
os._exit(0)
PY
    dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
    sums=$(cd "$disk/data" && md5sum settings.db*)
    status=0
    "$bin" --headless --fixed-step --scene title --frames 5 --data-dir "$disk/data" \
        --report "$dir/report.json" 2> "$dir/stderr" || status=$?
    cat "$dir/stderr"
    [ "$status" -eq 1 ] || { echo "$state: exit status $status, not 1"; exit 1; }
    [ "$(grep -c 'cannot be written' "$dir/stderr")" -eq 1 ] || { echo "$state: not told exactly once"; exit 1; }
    [ "$(cd "$disk/data" && md5sum $(echo "$sums" | awk '{print $2}'))" = "$sums" ] ||
        { echo "$state: the file was changed"; exit 1; }
    ls "$disk/data" | grep -q damaged && { echo "$state: a healthy file was set aside"; exit 1; }
    python3 - "$dir/report.json" "$state" <<'PY'
import json, sys
r, state = json.load(open(sys.argv[1])), sys.argv[2]
best = [1200, 900, 500] if state == "crashed" else [900, 500, 200]
s = r["settings"]
assert [s["SCORE_1"], s["SCORE_2"], s["SCORE_3"]] == best and s["TUTOFLG"] == 1, (state, s)
assert "settings.db" in r["settings_unsaved"], r.get("settings_unsaved")
PY
    # Room again: the same file opens for writing, with nothing lost.
    rm "$disk/filler"
    "$bin" --headless --fixed-step --scene title --frames 5 --data-dir "$disk/data" \
        --report "$dir/report.json" 2> "$dir/stderr" || { cat "$dir/stderr"; echo "$state: no start with room"; exit 1; }
    python3 - "$dir/report.json" "$state" <<'PY'
import json, sys
r, state = json.load(open(sys.argv[1])), sys.argv[2]
assert "settings_unsaved" not in r, r["settings_unsaved"]
assert r["settings"]["SCORE_1"] == (1200 if state == "crashed" else 900), r["settings"]
PY
    umount "$disk"
    echo "full disk ($state): played from the stored values, told once, status 1"
done
