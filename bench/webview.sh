#!/usr/bin/env bash
# The web view's document pipeline on a generated 1 MB activities page (thousands of table rows
# with images, classes and links): hubbub's parse into libdom alone against the view's parse +
# cascade + layout + first paint (goal: at most 2.5 x the parse alone), and one DOM change laid
# out incrementally against a full layout of the same page (goal: at most 0.05). Prints the
# medians of the runs, and the build they come from. Ends with bench/webview-stall.sh when present.
#   bash bench/webview.sh [runs]       (TOLLVANE_BUILD_DIR: build folder, default ./build)
# Against an earlier revision of the project (its benchmark built from a git worktree in the build
# folder, with the same dependencies), in rounds that alternate the two builds in the same minutes,
# each step's medians side by side and their ratio (this build / that one):
#   TOLLVANE_BENCH_AGAINST=REV bash bench/webview.sh [runs per round] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${TOLLVANE_BUILD_DIR:-$root/build}
runs=${1:-7}
rounds=${2:-6}
against=${TOLLVANE_BENCH_AGAINST:-}

source "$root/bench/bench-build.sh"
bench_build webview_bench
echo "$bench_note"

if [ -n "$against" ]; then
  rev=$(git -C "$root" rev-parse --short "$against")
  ref=$out/against-$rev
  if [ ! -d "$ref/src" ]; then
    rm -rf "$ref"
    git -C "$root" worktree add --detach "$ref/src" "$rev" >/dev/null
  fi
  prefix=$(sed -n 's/^TOLLVANE_DEPS_PREFIX:[A-Z]*=//p' "$bench_dir/CMakeCache.txt")
  cmake -S "$ref/src" -B "$ref/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ref/src/cmake/toolchain-$bench_arch-mingw.cmake" \
    -DTOLLVANE_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=${TOLLVANE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
  cmake --build "$ref/build" --target webview_bench -j 4 >/dev/null
  echo "against: $rev ($ref/build)"
fi

source "$root/scripts/test-env.sh" "$out"
test_env_start
results=$(mktemp); earlier=$(mktemp)
trap 'test_env_stop; rm -f "$results" "$earlier"' EXIT
if [ -n "$against" ]; then
  for _ in $(seq "$rounds"); do
    "$root/scripts/wine-run.sh" "$ref/build/bench/webview_bench.exe" "$runs" >>"$earlier"
    "$root/scripts/wine-run.sh" "$bench_dir/bench/webview_bench.exe" "$runs" >>"$results"
  done
  python3 - "$results" "$earlier" "$bench_arch" "$rev" <<'PY'
import statistics, sys
load = lambda f: [[float(x) for x in line.split()[1:]] for line in open(f) if line.strip()]
now, then = load(sys.argv[1]), load(sys.argv[2])
print(f"{len(now)} runs of each build ({sys.argv[3]}), alternating; medians in milliseconds")
print(f"{'step':34s} {sys.argv[4]:>9s} {'this':>9s}  this/{sys.argv[4]}")
for i, name in enumerate(["parse alone (hubbub into libdom)", "parse + style + layout + paint", "style", "layout",
                          "first paint", "one DOM change", "full layout"]):
    a, b = statistics.median(r[i] for r in then), statistics.median(r[i] for r in now)
    print(f"{name:34s} {a:9.2f} {b:9.2f}  {b / a:.2f}")
PY
  exit 0
fi
"$root/scripts/wine-run.sh" "$bench_dir/bench/webview_bench.exe" "$runs" >"$results"
python3 - "$results" "$bench_arch" <<'PY'
import statistics, sys
rows = [[float(x) for x in line.split()[1:]] for line in open(sys.argv[1]) if line.strip()]
med = lambda i: statistics.median(r[i] for r in rows)
print(f"{len(rows)} runs ({sys.argv[2]}); medians in milliseconds")
print(f"parse alone (hubbub into libdom)     {med(0):9.1f}")
print(f"parse + style + layout + first paint {med(1):9.1f}   (style {med(2):.1f}, layout {med(3):.1f}, paint {med(4):.1f})")
print(f"pipeline / parse alone: {statistics.median(r[1] / r[0] for r in rows):.2f} (goal: at most 2.5)")
print(f"one DOM change {med(5):.2f}, full layout {med(6):.1f}; "
      f"change / full layout: {statistics.median(r[5] / r[6] for r in rows):.3f} (goal: at most 0.05)")
PY
if [ -f "$root/bench/webview-stall.sh" ]; then
  bash "$root/bench/webview-stall.sh"
fi
