#!/usr/bin/env bash
# Proves that no test depends on which optional programs this machine happens to have (a mail
# program, xdg-utils, the print system's commands, a PDF viewer): runs the built tests twice,
# once with a PATH that holds only the base system's programs (those of Debian's "required"
# packages, what a minimal install has, and the tools the tests check their output with) and once with stand-ins for every optional program in
# front of the usual PATH. Both runs must pass. Not part of CI (it runs the suite twice); run it
# after a change to the tests or to how KURIM finds a program.
#
#   scripts/optional-programs-test.sh [BUILD] [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
[ -d "$build" ] || {
    echo "optional-programs-test: build $build first (make build)" >&2
    exit 2
}
ctest=$(command -v ctest)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The base system: every program of a package of priority "required", and the tools the tests
# check their output with (poppler-utils, shared-mime-info; scripts/install-deps.sh installs them).
mkdir -p "$work/base"
{
    dpkg-query -W -f '${Package} ${Priority}\n' | awk '$2 == "required" { print $1 }'
    echo poppler-utils shared-mime-info | tr " " "\n"
} | xargs dpkg -L 2>/dev/null | grep -E '^(/usr)?/s?bin/[^/]+$' | while read -r f; do
    [ -x "$f" ] && [ ! -d "$f" ] && ln -sf "$f" "$work/base/$(basename "$f")"
done

# Stand-ins that succeed and do nothing, for every optional program KURIM or a test may look for.
mkdir -p "$work/standins"
for p in xdg-email xdg-open xdg-mime sendmail msmtp ssmtp lp lpr lpstat lpoptions cancel \
    evince okular atril qpdfview mupdf xpdf zathura thunderbird; do
    case $p in
    sendmail | msmtp | ssmtp) printf '#!/bin/sh\ncat >/dev/null\nexit 0\n' >"$work/standins/$p" ;;
    *) printf '#!/bin/sh\nexit 0\n' >"$work/standins/$p" ;;
    esac
    chmod +x "$work/standins/$p"
done

run() {
    local label=$1 path=$2
    shift 2
    echo "== $label (PATH=$path)"
    (cd "$build" && env PATH="$path" QT_QPA_PLATFORM=offscreen \
        "$ctest" --output-on-failure -j "$(nproc)" --timeout 300 "$@")
}
status=0
run "base system only" "$work/base" "$@" || status=1
run "stand-ins for every optional program" "$work/standins:$PATH" "$@" || status=1
exit $status
