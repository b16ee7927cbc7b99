#!/bin/sh
# The score server's systemd unit, as configured for the build tree: systemd-analyze verify finds
# nothing to say about it, it carries the hardening it promises, and it leaves the replay
# checker's namespaces and seccomp filter alone. Skipped (77) where systemd-analyze is missing.
set -eu
unit=$1
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "SKIP: systemd-analyze is not installed (./zb setup installs systemd): the unit goes unverified"
  exit 77
fi
said=$(systemd-analyze verify --man=no "$unit" 2>&1) || { echo "verify failed:"; echo "$said"; exit 1; }
[ -z "$said" ] || { echo "verify has something to say:"; echo "$said"; exit 1; }
for line in DynamicUser=yes StateDirectory=zabolin ProtectSystem=strict NoNewPrivileges=yes \
            "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6" Restart=on-failure \
            ProtectHome=yes PrivateTmp=yes; do
  grep -qx "$line" "$unit" || { echo "the unit lacks $line"; exit 1; }
done
if grep -Eq '^(RestrictNamespaces|SystemCallFilter|PrivateUsers|MemoryDenyWriteExecute)=' "$unit"; then
  echo "the unit sets what the replay checker's sandbox cannot live with:"
  grep -E '^(RestrictNamespaces|SystemCallFilter|PrivateUsers|MemoryDenyWriteExecute)=' "$unit"
  exit 1
fi
echo "systemd unit: verified, hardened, the replay checker's sandbox left free"
