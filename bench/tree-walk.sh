#!/usr/bin/env bash
# Walks a tree of 20,000 files in nested folders, 1 % of them projectors
# (Windows, 32- and 64-bit Linux), with `quendrel-cli extract -r --out`, and
# sets it beside the floor of any walk on one thread that looks into every
# file (bench/floor-walk.c: it only opens each file, reads its last 8 bytes
# and closes it) and beside `find DIR -type f`, which only lists them.
#   bench/tree-walk.sh [build/bin/quendrel-cli] [rounds]
#   FILES=20000 PERCENT=1 BENCH_DIR=/dev/shm
# On tmpfs, so that the fsync before each target's rename does not hide the
# walk. Wall times are medians over interleaved rounds; the ratio is the
# median of the ratios within each round; peak RSS comes from /usr/bin/time.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=${1:-build/bin/quendrel-cli}
rounds=${2:-21}
files=${FILES:-20000}
percent=${PERCENT:-1}
[[ -x $cli ]] || { echo "build quendrel-cli first (scripts/test or cmake --build build)" >&2; exit 2; }
cli=$(realpath "$cli")

base=${BENCH_DIR:-/dev/shm}
work=$(mktemp -d "$base/quendrel-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/floor-walk" bench/floor-walk.c
cd "$work"

# The tree: 20 folders of 10 folders of files, 1 to 8 KiB of random bytes
# each; every (100 / PERCENT)th file a projector on a small player made here
# (a Windows one, or an ELF one with its section header table at its end).
perl - "$files" "$percent" <<'PERL'
use strict; use warnings;
my ($files, $percent) = @ARGV;
my $every = int(100 / $percent);
srand(7);
sub bytes { my $n = shift; join '', map { chr(int(rand(256))) } 1 .. $n }
sub elf {
    my ($bits, $size) = @_;
    my ($entry, $count) = ($bits == 64 ? 64 : 40, 5);
    my $b = bytes($size);
    substr($b, 0, 16) = "\x7fELF" . chr($bits == 64 ? 2 : 1) . "\x01\x01" . ("\0" x 9);
    my $shoff = $size - $entry * $count;
    if ($bits == 64) {
        substr($b, 0x28, 8) = pack('Q<', $shoff);
        substr($b, 0x3A, 4) = pack('v v', $entry, $count);
    } else {
        substr($b, 0x20, 4) = pack('V', $shoff);
        substr($b, 0x2E, 4) = pack('v v', $entry, $count);
    }
    $b;
}
my $movie = "FWS\x0a" . pack('V', 16384) . bytes(16384 - 8);
my %player = (windows => bytes(8192), 32 => elf(32, 8192), 64 => elf(64, 8192));
my %projector = (
    windows => $player{windows} . $movie . pack('V V', 0xFA123456, length $movie),
    32 => $player{32} . pack('V', length $movie) . "\x56\x34\x12\xFA" . $movie,
    64 => $player{64} . pack('Q<', length $movie) . "\x56\x34\x12\xFA\xFF\xFF\xFF\xFF" . $movie,
);
my @kinds = ('windows', 32, 64);
my $filler = bytes(8192);
for my $i (0 .. $files - 1) {
    my $dir = sprintf('tree/d%02d/e%d', $i % 20, int($i / 20) % 10);
    mkdir 'tree'; mkdir "tree/" . sprintf('d%02d', $i % 20); mkdir $dir;
    my $name = sprintf('%s/f%05d.%s', $dir, $i, $i % $every == 0 ? 'exe' : 'dat');
    open my $out, '>:raw', $name or die "$name: $!";
    print $out ($i % $every == 0 ? $projector{$kinds[($i / $every) % 3]}
                                 : substr($filler, 0, 1024 + ($i * 7919) % 7168));
    close $out;
}
PERL
mkdir out

walk=("$cli" extract -r --out out tree)
floor=(./floor-walk tree)
list=(find tree -type f)

# Every projector found, and nothing else.
summary=$("${walk[@]}" 2>&1 >/dev/null | tail -n 1)
projectors=$(( (files + 100 / percent - 1) / (100 / percent) ))
expected="quendrel-cli: extracted: $projectors, not projectors: $(( files - projectors )), file errors: 0"
[[ $summary == "$expected" ]] || { echo "unexpected summary: $summary (wanted: $expected)" >&2; exit 1; }
[[ $("${list[@]}" | wc -l) -eq $files ]] || { echo "find does not list $files files" >&2; exit 1; }
[[ $("${floor[@]}") -eq $files ]] || { echo "floor-walk does not look into $files files" >&2; exit 1; }

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.5f", b-a}'; }

# The machine is shared and its speed drifts: the three take turns, one run
# each per round, so that every ratio compares them under one load.
for _ in 1 2 3; do "${walk[@]}" >/dev/null 2>&1; "${floor[@]}" >/dev/null; "${list[@]}" >/dev/null; done # warm-up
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
ratio() { # the median of the per-round ratios of $1 to $2
  awk -v a="$1" -v b="$2" '$2==a {x[$1]=$3} $2==b {y[$1]=$3} END {for (r in x) printf "%.4f\n", x[r]/y[r]}' times.txt | median
}
printf '%-44s %10s %14s\n' "command ($files files, $projectors projectors)" "median ms" "peak RSS MiB"
printf '%-44s %10.1f %14s\n' "quendrel-cli extract -r --out out tree" "$(ms extract)" "$(rss "${walk[@]}")"
printf '%-44s %10.1f %14s\n' "floor-walk tree (one thread, open/read/close)" "$(ms floor)" "$(rss "${floor[@]}")"
printf '%-44s %10.1f %14s\n' "find tree -type f" "$(ms find)" "$(rss "${list[@]}")"
printf 'extract -r / floor-walk: %.2f (median of the per-round ratios)\n' "$(ratio extract floor)"
printf 'extract -r / find: %.2f\n' "$(ratio extract find)"
echo "($rounds interleaved rounds on $(df -T "$work" | awk 'NR==2{print $2}'), $(nproc) cores)"
