#!/usr/bin/env bash
# Walks a tree of 2,000 files in 110 folders, 1 % of them projectors, on
# storage where each request waits 1 ms (a network share, a USB disk, an old
# drive): a passthrough FUSE file system (bench/slow-fs.c, built here with
# libfuse3) that answers each request on a thread of its own after the wait,
# so that requests in flight overlap as on real storage. Sets
# `quendrel-cli extract -r --out` beside the floor of any walk on one thread
# that looks into every file (bench/floor-walk.c) and beside `find -type f`.
#   bench/slow-walk.sh [build/bin/quendrel-cli] [rounds]
#   FILES=2000 DELAY_US=1000 BENCH_DIR=/dev/shm
# Needs root (or fusermount3) and /dev/fuse; `scripts/deps bench` installs
# libfuse3. The kernel keeps no entry or attribute of the mount between
# requests (entry_timeout=0, attr_timeout=0), so that no command is helped by
# what the one before it asked. Wall times are medians over rounds in which
# the three take turns; the ratios are the medians of the per-round ratios;
# peak RSS comes from /usr/bin/time.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=${1:-build/bin/quendrel-cli}
rounds=${2:-5}
files=${FILES:-2000}
delay=${DELAY_US:-1000}
[[ -x $cli ]] || { echo "build quendrel-cli first (scripts/test or cmake --build build)" >&2; exit 2; }
cli=$(realpath "$cli")
[[ -e /dev/fuse ]] || { echo "no /dev/fuse here" >&2; exit 2; }
pkg-config --exists fuse3 || { echo "libfuse3 is missing: scripts/deps bench" >&2; exit 2; }

base=${BENCH_DIR:-/dev/shm}
work=$(mktemp -d "$base/quendrel-slow.XXXXXX")
mounted=""
cleanup() {
  [[ -n $mounted ]] && { fusermount3 -u "$work/mnt" 2>/dev/null || umount "$work/mnt" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -o "$work/floor-walk" bench/floor-walk.c
cc -O2 -o "$work/slow-fs" bench/slow-fs.c $(pkg-config --cflags --libs fuse3)
cd "$work"
mkdir backing mnt

# The tree: 10 folders of 10 folders of files, 1 to 8 KiB of random bytes
# each; every 100th file a projector on a small Windows player.
perl - "$files" <<'PERL'
use strict; use warnings;
my ($files) = @ARGV;
srand(7);
sub bytes { my $n = shift; join '', map { chr(int(rand(256))) } 1 .. $n }
my $movie = "FWS\x0a" . pack('V', 16384) . bytes(16384 - 8);
my $projector = bytes(8192) . $movie . pack('V V', 0xFA123456, length $movie);
my $filler = bytes(8192);
mkdir 'backing/tree';
for my $i (0 .. $files - 1) {
    my $top = sprintf('backing/tree/d%d', $i % 10);
    my $dir = sprintf('%s/e%d', $top, int($i / 10) % 10);
    mkdir $top; mkdir $dir;
    my $name = sprintf('%s/f%05d.%s', $dir, $i, $i % 100 == 0 ? 'exe' : 'dat');
    open my $out, '>:raw', $name or die "$name: $!";
    print $out ($i % 100 == 0 ? $projector : substr($filler, 0, 1024 + ($i * 7919) % 7168));
    close $out;
}
PERL
mkdir backing/out

SLOW_FS_DELAY_US=$delay ./slow-fs backing mnt -o max_threads=256,entry_timeout=0,attr_timeout=0,negative_timeout=0
mounted=yes
for _ in $(seq 50); do mountpoint -q mnt && break; sleep 0.1; done
mountpoint -q mnt || { echo "slow-fs did not mount" >&2; exit 1; }

walk=("$cli" extract -r --out mnt/out mnt/tree)
floor=(./floor-walk mnt/tree)
list=(find mnt/tree -type f)

projectors=$(( (files + 99) / 100 ))
summary=$("${walk[@]}" 2>&1 >/dev/null | tail -n 1)
expected="quendrel-cli: extracted: $projectors, not projectors: $(( files - projectors )), file errors: 0"
[[ $summary == "$expected" ]] || { echo "unexpected summary: $summary (wanted: $expected)" >&2; exit 1; }
[[ $("${list[@]}" | wc -l) -eq $files ]] || { echo "find does not list $files files" >&2; exit 1; }
[[ $("${floor[@]}") -eq $files ]] || { echo "floor-walk does not look into $files files" >&2; exit 1; }

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.5f", b-a}'; }

for round in $(seq "$rounds"); do
  start=$EPOCHREALTIME; "${walk[@]}" >/dev/null 2>&1; end=$EPOCHREALTIME
  echo "$round extract $(elapsed "$start" "$end")"
  start=$EPOCHREALTIME; "${floor[@]}" >/dev/null; end=$EPOCHREALTIME
  echo "$round floor $(elapsed "$start" "$end")"
  start=$EPOCHREALTIME; "${list[@]}" >/dev/null; end=$EPOCHREALTIME
  echo "$round find $(elapsed "$start" "$end")"
done >times.txt

rss() { # median peak RSS in MiB of three runs
  for _ in 1 2 3; do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; done | median | awk '{printf "%.1f", $1/1024}'
}
ms() { awk -v what="$1" '$2==what {print $3*1000}' times.txt | median; }
ratio() {
  awk -v a="$1" -v b="$2" '$2==a {x[$1]=$3} $2==b {y[$1]=$3} END {for (r in x) printf "%.4f\n", x[r]/y[r]}' times.txt | median
}
printf '%-44s %10s %14s\n' "command ($files files, $projectors projectors)" "median ms" "peak RSS MiB"
printf '%-44s %10.1f %14s\n' "quendrel-cli extract -r --out out tree" "$(ms extract)" "$(rss "${walk[@]}")"
printf '%-44s %10.1f %14s\n' "floor-walk tree (one thread, open/read/close)" "$(ms floor)" "-"
printf '%-44s %10.1f %14s\n' "find tree -type f" "$(ms find)" "-"
printf 'extract -r / floor-walk: %.3f (median of the per-round ratios)\n' "$(ratio extract floor)"
printf 'extract -r / find: %.2f\n' "$(ratio extract find)"
echo "($rounds rounds taking turns, $delay us before each request, $(nproc) cores)"
