#!/usr/bin/env bash
# Runs `udevadm test` on hidraw nodes of a fake sysfs tree, with nothing installed but one
# udev rule and its helper, and prints one line per node: the node's name and the tags and
# HALVEX_T44_ROLE udev gave it. It runs in a mount namespace of its own, over which the
# tree is mounted as /sys and empty folders as /dev, /run and the rule folders, so it
# neither sees nor changes this machine's devices, rules or udev database.
#
#   udevadm_test.sh SYSFS HELPER RULE NODE...
#
# SYSFS is laid out as the kernel's /sys (symbolic links name /sys/... absolutely).
# Exits 77 when it cannot run here: not root, or no udevadm or unshare.
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: udevadm_test.sh SYSFS HELPER RULE NODE..." >&2; exit 2; }
if [ "${T44_UDEV_NAMESPACE:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "udevadm_test: skipped: needs root (mount namespace)"; exit 77; }
    command -v udevadm > /dev/null || { echo "udevadm_test: skipped: udev is not installed"; exit 77; }
    command -v unshare > /dev/null || { echo "udevadm_test: skipped: no unshare"; exit 77; }
    unshare -m --propagation private true 2> /dev/null ||
        { echo "udevadm_test: skipped: no mount namespace here"; exit 77; }
    WORK="$(mktemp -d)"
    status=0
    unshare -m --propagation private env T44_UDEV_NAMESPACE=1 T44_UDEV_WORK="$WORK" \
        bash "$0" "$@" || status=$?
    rm -rf "$WORK"
    exit $status
fi
SYSFS="$1" HELPER="$2" RULE="$3"
shift 3
WORK="$T44_UDEV_WORK"
mkdir -p "$WORK/dev" "$WORK/lib/rules.d"
cp "$HELPER" "$RULE" "$WORK/lib/"
mv "$WORK/lib/$(basename "$RULE")" "$WORK/lib/rules.d/"
# /dev/null is all udevadm needs of /dev; the node links it makes land in the empty one.
touch "$WORK/dev/null"
mount --bind /dev/null "$WORK/dev/null"
mount --rbind "$WORK/dev" /dev
mount --bind "$SYSFS" /sys
mount -t tmpfs none /run
if [ -d /etc/udev/rules.d ]; then mount -t tmpfs none /etc/udev/rules.d; fi
# udev runs a helper named without a folder from /usr/lib/udev.
mount --bind "$WORK/lib" /usr/lib/udev
for node in "$@"; do
    # The tree is not the kernel's sysfs: tell udev to take it as one.
    out="$(SYSTEMD_DEVICE_VERIFY_SYSFS=0 udevadm test --action=add "/sys/class/hidraw/$node" 2> /dev/null)"
    tags="$(sed -n 's/^TAGS=//p' <<< "$out")"
    role="$(sed -n 's/^HALVEX_T44_ROLE=//p' <<< "$out")"
    echo "$node tags=${tags:-none} role=${role:-none}"
done
