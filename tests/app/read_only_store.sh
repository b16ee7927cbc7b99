#!/bin/sh
# A settings file the player cannot write (mode 444, opened as an ordinary user): the game plays
# on with the stored values, says so once on stderr, exits with status 1 and its report names
# the problem; the file itself is left exactly as it was.
set -eu
bin=$1 assets=$2 dir=$3
run=""
if [ "$(id -u)" -eq 0 ]; then
  # Root writes any file whatever its mode, so the game runs as nobody; nobody may not reach this
  # checkout (a private home, a mktemp -d), so it gets a copy of the game and its assets in a
  # directory of its own under /tmp, which every user reaches.
  nobody=65534
  if ! setpriv --reuid=$nobody --regid=$nobody --clear-groups true 2>/dev/null; then
    echo "SKIP: root cannot become uid $nobody here (no such user), so no ordinary user can open the store"
    exit 77
  fi
  work=$(mktemp -d /tmp/zb-read-only-XXXXXX)
  trap 'rm -rf "$work"' EXIT
  cp "$bin" "$work/zabolin" && cp -r "$assets" "$work/assets"
  chmod -R a+rX "$work"
  bin=$work/zabolin assets=$work/assets dir=$work/store
  run="setpriv --reuid=$nobody --regid=$nobody --clear-groups"
  if ! $run "$bin" --version >/dev/null 2>&1; then
    echo "SKIP: nobody cannot run the game's copy in $work (is /tmp mounted noexec?)"
    exit 77
  fi
fi
rm -rf "$dir" && mkdir -p "$dir/data"
python3 - "$dir/data/settings.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("PRAGMA journal_mode=WAL")
db.execute("CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)")
db.executemany("INSERT INTO settings VALUES (?, ?)", [("SCORE_1", "100"), ("SCORE_2", "50"), ("SCORE_3", "20")])
db.commit()
db.close()
PY
chmod 777 "$dir" "$dir/data"
chmod 444 "$dir/data/settings.db"
before=$(md5sum < "$dir/data/settings.db")
status=0
$run "$bin" --headless --fixed-step --scene title --frames 5 --assets "$assets" --data-dir "$dir/data" \
    --report "$dir/report.json" 2> "$dir/stderr" || status=$?
cat "$dir/stderr"
[ "$status" -eq 1 ] || { echo "exit status $status, not 1"; exit 1; }
[ "$(grep -c 'cannot be written' "$dir/stderr")" -eq 1 ] || { echo "not told exactly once"; exit 1; }
[ "$(md5sum < "$dir/data/settings.db")" = "$before" ] || { echo "the file was changed"; exit 1; }
ls "$dir/data" | grep -q damaged && { echo "a healthy file was set aside"; exit 1; }
python3 - "$dir/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
assert r["errors"] >= 1, r["errors"]
assert "settings.db" in r["settings_unsaved"], r.get("settings_unsaved")
assert r["settings"]["SCORE_1"] == 100 and r["settings"]["SCORE_3"] == 20, r["settings"]
PY
echo "read-only store: played from memory, told once, status 1"
