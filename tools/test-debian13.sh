#!/usr/bin/env bash
# Builds Spoolwarp and runs every test on Debian 13 ("trixie"), in a root made with debootstrap
# from Debian's registry, as `CI=true ./tools/test.sh` would on a fresh Debian 13 machine.
#
#   tools/test-debian13.sh [ROOT]      (default /var/cache/spoolwarp/trixie-root)
#
# The root is created when missing and kept for the next run, with its packages and a ccache
# folder of its own (ROOT/var/cache/ccache). Each run copies the working tree, without build
# folders, to ROOT/ci/spoolwarp; mounts /proc, /sys, /dev, /dev/pts and a /dev/shm of its own into
# the root where nothing is mounted yet; runs the project's install-deps.sh there, then its tests;
# and unmounts what it mounted, also on failure. Runs on one root are serialised by a lock.
# Needs root privileges (it uses sudo when not run as root) and debootstrap, which it installs.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi

source_dir=$(cd "$(dirname "$0")/.." && pwd)
root=$(realpath -m "${1:-/var/cache/spoolwarp/trixie-root}")
mirror=http://deb.debian.org/debian
tree=/ci/spoolwarp

mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9   # not inherited by what runs in the root (9>&- below), which may outlive this script

# Unmounts every mount point at or below a folder, deepest first.
unmount_below()
{
    findmnt -rn -o TARGET | awk -v top="$1" '$0 == top || index($0, top "/") == 1' | sort -r |
        while read -r target; do umount "$target" || umount --lazy "$target"; done
}

create_root()
{
    command -v debootstrap >/dev/null || {
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
    }
    local partial="$root.partial"
    if [ -e "$partial" ]; then
        unmount_below "$partial"
        rm -rf --one-file-system "$partial"
    fi
    echo "Creating the Debian 13 root in $root"
    debootstrap --variant=minbase trixie "$partial" "$mirror"
    mv "$partial" "$root"
}

[ -x "$root/usr/bin/apt-get" ] || create_root

mounted=()
release_mounts()
{
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" || umount --lazy "${mounted[i]}"
    done
    mounted=()
}
trap release_mounts EXIT
trap 'exit 130' INT TERM HUP

# Mounts what the root lacks; what someone else mounted there stays as it is.
mount_into_root()
{
    local target="$root$1"
    shift
    mountpoint -q "$target" && return 0
    mount "$@" "$target"
    mounted+=("$target")
}
mount_into_root /proc -t proc proc
mount_into_root /sys -t sysfs sysfs
mount_into_root /dev --bind /dev
mount_into_root /dev/pts --bind /dev/pts
# A shared memory folder of the root's own: JACK keeps its registry there, and the JACKs of two
# releases must not share it.
mount_into_root /dev/shm -t tmpfs -o mode=1777 tmpfs

cp /etc/resolv.conf "$root/etc/resolv.conf"

rm -rf --one-file-system "$root$tree"
mkdir -p "$root$tree"
tar -C "$source_dir" --exclude=./.git --exclude=./build --exclude='./build-*' -cf - . | tar -C "$root$tree" -xf -

run_in_root()
{
    chroot "$root" /usr/bin/env -i \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM=dumb CI=true \
        CCACHE_DIR=/var/cache/ccache CCACHE_BASEDIR=$tree CCACHE_MAXSIZE=5G \
        /bin/bash -c "cd $tree && $1" 9>&-
}

echo "Debian $(cat "$root/etc/debian_version") in $root"
run_in_root ./tools/install-deps.sh
run_in_root ./tools/test.sh
