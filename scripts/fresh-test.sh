#!/usr/bin/env bash
# Runs the README's test command on a machine that has nothing installed by hand: a minimal
# Debian 12 tree (debootstrap --variant=minbase) from the package source this machine is
# configured with, a clean clone of this repository's committed HEAD in it, and `make test` there
# as root. Takes tens of minutes (every package and the whole build come new); not part of CI.
# Run it after a change to what is installed (scripts/install-deps.sh, debian/control, the
# Makefile, CMakeLists.txt) or to the tests.
#
#   scripts/fresh-test.sh [--keep] [--deb] [--tree DIR]
#     --keep      reuse the tree of an earlier run (its installed packages too) instead of a new one
#     --deb       also install dist/kurim_*.deb (make deb) in the tree and run kurim --version and
#                 kurim-cli --help there
#     --tree DIR  where the tree lives (default /var/tmp/kurim-fresh)
#
# Exit 77 (skipped) without root or without a Debian 12 package source.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
tree=/var/tmp/kurim-fresh
keep=0
deb=0
while [ $# -gt 0 ]; do
    case "$1" in
    --keep) keep=1 ;;
    --deb) deb=1 ;;
    --tree)
        tree=${2:?--tree needs a folder}
        shift
        ;;
    -h | --help)
        sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "fresh-test: unknown argument $1" >&2
        exit 2
        ;;
    esac
    shift
done

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-test: needs root (debootstrap, chroot and mounts); skipped." >&2
    exit 77
fi

# The Debian 12 source apt uses here: deb822 files (Types/URIs/Suites) or one-line sources.
source_file=""
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk 'BEGIN { RS = ""; FS = "\n" }
        {
            types = suites = uris = ""
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^Types:/) types = " " substr($i, 7) " "
                if ($i ~ /^Suites:/) suites = " " substr($i, 8) " "
                if ($i ~ /^URIs:/) uris = substr($i, 6)
            }
            gsub(/\t/, " ", types); gsub(/\t/, " ", suites)
            if (types ~ / deb / && suites ~ / bookworm /) { split(uris, u, " "); print u[1]; exit }
        }' "$f")
    if [ -n "$uri" ]; then
        source_file=$f
        mirror=$uri
        break
    fi
done
if [ -z "$mirror" ]; then
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        uri=$(awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                                 if ($(i + 1) == "bookworm") { print $i; exit } }' "$f")
        if [ -n "$uri" ]; then
            source_file=$f
            mirror=$uri
            break
        fi
    done
fi
if [ -z "$mirror" ]; then
    echo "fresh-test: no Debian 12 (bookworm) package source is configured in /etc/apt; skipped." >&2
    exit 77
fi

if [ "$deb" -eq 1 ]; then
    debs=("$repo"/dist/kurim_*.deb)
    if [ ! -f "${debs[0]}" ]; then
        echo "fresh-test: --deb needs a package in dist/: run make deb first." >&2
        exit 2
    fi
fi

if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
fi

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" 2>/dev/null || true
    done
    mounted=()
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A tree left mounted by a killed run is unmounted before it is reused or removed.
for m in dev/pts dev proc; do
    mountpoint -q "$tree/$m" 2>/dev/null && umount -l "$tree/$m"
done

start=$(date +%s)
if [ "$keep" -eq 1 ] && [ -x "$tree/bin/bash" ]; then
    echo "fresh-test: reusing $tree"
else
    rm -rf --one-file-system "$tree"
    mkdir -p "$tree"
    echo "fresh-test: debootstrap --variant=minbase bookworm $tree $mirror"
    debootstrap --variant=minbase bookworm "$tree" "$mirror" >"$tree.debootstrap.log" 2>&1 || {
        tail -n 20 "$tree.debootstrap.log" >&2
        exit 1
    }
    # The same package sources as this machine (updates and security included).
    rm -f "$tree/etc/apt/sources.list"
    cp "$source_file" "$tree/etc/apt/${source_file#/etc/apt/}"
fi
cp /etc/resolv.conf "$tree/etc/resolv.conf" 2>/dev/null || true

mount -t proc proc "$tree/proc" && mounted+=("$tree/proc")
mount --bind /dev "$tree/dev" && mounted+=("$tree/dev")
mount --bind /dev/pts "$tree/dev/pts" && mounted+=("$tree/dev/pts")

in_tree() {
    chroot "$tree" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$1"
}

# A new machine's first step: the tools to get the sources and to run the README's command.
in_tree 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends make'

# The committed state, as CI sees it: a clone, not this work tree.
rm -rf "$tree/root/kurim"
git clone -q --no-local "$repo" "$tree/root/kurim"
git -C "$tree/root/kurim" checkout -q "$(git -C "$repo" rev-parse HEAD)"

status=0
in_tree 'cd /root/kurim && make test' || status=$?
echo "fresh-test: make test exited $status after $(($(date +%s) - start)) s"

if [ "$status" -eq 0 ] && [ "$deb" -eq 1 ]; then
    mkdir -p "$tree/root/dist"
    rm -f "$tree"/root/dist/kurim_*.deb
    cp "${debs[@]}" "$tree/root/dist/"
    in_tree 'DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /root/dist/kurim_*.deb &&
             kurim --version && kurim-cli --help >/dev/null && echo "kurim-cli --help: ok" &&
             dpkg -L kurim | while read -r f; do [ -e "$f" ] || { echo "missing: $f"; exit 1; }; done' ||
        status=$?
    echo "fresh-test: package check exited $status after $(($(date +%s) - start)) s"
fi
exit "$status"
