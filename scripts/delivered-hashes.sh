#!/bin/sh
# Writes the SHA-256 of every version of the delivered files that a per-user program folder keeps
# copies of (language files, Profile.ADT, file.new), in sha256sum's format, to OUT:
#   delivered-hashes.sh SOURCE_DIR OUT
# The versions come from the checked-in list data-src/install/delivered.sha256, from the git
# history of data/ when the source tree is a git work tree, and from the files of the tree itself.
# A run of KURIM replaces a copy equal to one of them by the newer delivered file.
# `delivered-hashes.sh . data-src/install/delivered.sha256` refreshes the checked-in list.
set -eu
src=$1
out=$2
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
list="$src/data-src/install/delivered.sha256"
[ -f "$list" ] && cat "$list" >>"$tmp"
cd "$src"
for path in data/*.lng data/Profile.ADT data/file.new; do
    [ -f "$path" ] || continue
    name=${path#data/}
    printf '%s  %s\n' "$(sha256sum <"$path" | cut -c1-64)" "$name" >>"$tmp"
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        for rev in $(git log --format=%H -- "$path"); do
            if git cat-file -e "$rev:$path" 2>/dev/null; then
                printf '%s  %s\n' "$(git show "$rev:$path" | sha256sum | cut -c1-64)" "$name" >>"$tmp"
            fi
        done
    fi
done
sort -u -k2,2 -k1,1 "$tmp" >"$out.new"
mv "$out.new" "$out"
