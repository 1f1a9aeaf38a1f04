#!/usr/bin/env bash
# Walks chains of nested folders, each holding a projector, with
# `quendrel-cli extract -r --out`, and tells the peak RSS at each depth and
# what each 1000 folders more cost. The walk keeps each folder's path, for the
# texts, so some growth with the square of the depth stays; a copy of the way
# in each folder, and the clean-up's set of path objects, once made it 16 and
# 32 bytes a square folder (1.1 GiB at depth 8000 without --out).
#   bench/deep-walk.sh [build/bin/quendrel-cli] [depths...]
#   BENCH_DIR=/dev/shm
# A walk with --out holds each folder on its way open, and its mirror: the
# limit of open files is raised to twice the depth.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=${1:-build/bin/quendrel-cli}
shift || true
depths=("$@")
[[ ${#depths[@]} -gt 0 ]] || depths=(1000 2000 4000 8000)
[[ -x $cli ]] || { echo "build quendrel-cli first (scripts/test or cmake --build build)" >&2; exit 2; }
cli=$(realpath "$cli")

base=${BENCH_DIR:-/dev/shm}
work=$(mktemp -d "$base/quendrel-deep.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
ulimit -n "$(( 2 * ${depths[-1]} + 256 ))"

printf '%8s %14s %16s\n' depth "peak RSS MiB" "MiB per 1000"
previous_depth=0 previous_rss=0
for depth in "${depths[@]}"; do
  rm -rf tree out
  mkdir out
  # Relative to each folder made, so that no path the system resolves grows
  # past its limit.
  perl - "$depth" <<'PERL'
use strict; use warnings; use Fcntl;
my $depth = shift;
my $movie = "FWS\x0a" . pack('V', 64) . ("\x11" x 56);
my $projector = ("\x90" x 4096) . $movie . pack('V V', 0xFA123456, length $movie);
mkdir 'tree' or die; chdir 'tree' or die;
for my $i (1 .. $depth) {
    mkdir 'd' or die "mkdir at $i: $!"; chdir 'd' or die "chdir at $i: $!";
    open my $out, '>:raw', 'p.exe' or die; print $out $projector; close $out;
}
PERL
  summary=$(/usr/bin/time -o rss.txt -f %M "$cli" extract -r --out out tree 2>&1 >/dev/null | tail -n 1)
  [[ $summary == "quendrel-cli: extracted: $depth, not projectors: 0, file errors: 0" ]] ||
    { echo "depth $depth: unexpected summary: $summary" >&2; exit 1; }
  rss=$(awk '{printf "%.1f", $1/1024}' rss.txt)
  growth=$(awk -v r="$rss" -v p="$previous_rss" -v d="$depth" -v pd="$previous_depth" \
    'BEGIN{printf "%.1f", (r-p)*1000/(d-pd)}')
  printf '%8d %14s %16s\n' "$depth" "$rss" "$growth"
  previous_depth=$depth previous_rss=$rss
done
