#!/usr/bin/env bash
# How fast the window follows the language and accent-colour dialogs, on the software renderer of a
# virtual display, inside a network namespace of its own: a language switch to the first frame in the
# new language (its table loaded first, and already loaded) and an accent pick to the first frame in
# the new colour (wheel preview, swatch stored).
# Usage: bench/settings_switch.sh [build dir]   (goals: < 300 ms / < 150 ms; < 16.7 ms, one 60 Hz frame)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"

source "$root/bench/lib/isolate.sh"
bench_isolate -- "$0" "$build"

work="$(mktemp -d /tmp/calvane-bench.XXXXXX)"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
source "$root/tests/e2e/lib/desktop.sh"
cleanup() { e2e_kill_tracked; rm -rf "$work"; }
trap cleanup EXIT

e2e_start_display "$work" 1280x800
"$build/bench/settings_switch_bench" "$build/screenshots/settings-dialogs"
