#!/usr/bin/env bash
# The scan for movies and the SWF reader at the speed of the disk, in bounded
# memory:
#  - `quendrel-cli info --scan` over a file of random bytes (512 MiB; SIZE_MIB
#    changes it) beside `grep -c -a -F -e FWS -e CWS -e ZWS` on the same file,
#    which looks for the same three signatures and does nothing more with
#    them. grep writes to a file: with its output on /dev/null GNU grep
#    stops at its first match;
#  - `quendrel-cli info` on 1 GiB movies, stored, zlib and LZMA (with xz's
#    8 MiB dictionary and an end marker), and `info --scan` on the stored one;
#  - `info --scan` on the two shapes that once made the scan take time
#    growing with the square of the file, 8 MiB each (SHAPE_MIB): tags of 15
#    bytes each holding an FWS header that declares half the file, and
#    `CWS\x0a\x00\x40\x00\x00` over and over; beside 8 MiB of random bytes,
#    and 1 MiB of CWS streams nested 26 bytes apart, each a stored block
#    holding the rest of its 64 KiB: what a compressed candidate decodes
#    cannot be shared, and there every one decodes the rest of its nest; and
#    256 KiB each of CWS streams whose chains of stored blocks meet, cut
#    short or ending in a wrong Adler-32, where every stream still decodes
#    the rest of the file, so that their time grows with its square.
#   bench/scan.sh [build/bin/quendrel-cli] [rounds]
#   SIZE_MIB=512 SHAPE_MIB=8 BENCH_DIR=/dev/shm
# On tmpfs, so that what is measured is the reading, not the disk. Wall
# times are medians over interleaved rounds; the ratio is the median of the
# ratios within each round; peak RSS comes from /usr/bin/time (the pages of a
# mapped file would count there: the scan maps none).
set -euo pipefail
cd "$(dirname "$0")/.."

cli=${1:-build/bin/quendrel-cli}
rounds=${2:-11}
size_mib=${SIZE_MIB:-512}
shape_mib=${SHAPE_MIB:-8}
[[ -x $cli ]] || { echo "build quendrel-cli first (scripts/test or cmake --build build)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time: scripts/deps bench" >&2; exit 2; }
cli=$(realpath "$cli")

base=${BENCH_DIR:-/dev/shm}
work=$(mktemp -d "$base/quendrel-scan.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

head -c "$((size_mib << 20))" /dev/urandom >random.bin
head -c "$((shape_mib << 20))" /dev/urandom >shape-random.bin
SHAPE=$((shape_mib << 20)) perl - <<'PERL'
use strict; use warnings;
my $size = $ENV{SHAPE};
open my $t, '>:raw', 'shape-tags.bin' or die;
my $tag = pack('v', 87 << 6 | 13) . "FWS\x0a" . pack('V', $size >> 1) . "\0" x 5;
print $t $tag x int($size / 15), "\0" x ($size % 15); close $t;
open my $c, '>:raw', 'shape-cws.bin' or die; print $c "CWS\x0a\x00\x40\x00\x00" x ($size >> 3); close $c;
# Nests of 65550 bytes: at every 26 bytes a CWS header, zlib's two bytes and
# a final stored block to the nest's end, whose first bytes are a frame header
# and one long tag around the rest.
open my $n, '>:raw', 'shape-nested.bin' or die;
my $nested = 1 << 20;
for (my $nest = 0; $nest < $nested; $nest += 65550) {
  my $end = $nest + 65550 < $nested ? $nest + 65550 : $nested;
  my $bytes = "\0" x ($end - $nest);
  for (my $at = 0; $nest + $at + 26 <= $end; $at += 26) {
    my ($stored, $inside) = ($end - $nest - $at - 15, $end - $nest - $at - 26);
    substr($bytes, $at, 26) = "CWS\x0a" . pack('V', 8 + 5 + 6 + $inside + 2) . "\x78\x01\x01"
      . pack('vv', $stored, ~$stored & 0xFFFF) . "\0\0\x18\x01\0" . pack('vV', 87 << 6 | 0x3F, $inside);
  }
  print $n $bytes;
}
close $n;
# 256 KiB of CWS streams 29 bytes apart, each a chain of non-final stored
# blocks of 65535 bytes, 65540 = 29 x 2260 apart, so that a stream's later
# block headers are the first ones of streams further on: each runs under
# one long tag to the file's end. In the second file every block header in
# the last 65540 bytes is a final, empty block: the streams end there and
# fail only on their Adler-32.
my $chained = 256 << 10;
my $unit = "CWS\x0a" . pack('V', 0xFFFFFFFF) . "\x78\x01\x00\xff\xff\x00\x00\x00\x00\x18\x01\x00"
  . pack('vV', 87 << 6 | 0x3F, 0xFFFFFFFF - 21) . "\0\0\0";
my $chain = substr($unit x (int($chained / 29) + 1), 0, $chained);
open my $ch, '>:raw', 'shape-chained.bin' or die; print $ch $chain; close $ch;
for (my $at = 10; $at + 5 <= $chained; $at += 29) {
  substr($chain, $at, 5) = "\x01\x00\x00\xff\xff" if $at + 65540 >= $chained;
}
open my $ce, '>:raw', 'shape-chained-check.bin' or die; print $ce $chain; close $ce;
PERL

# 1 GiB movies: a frame header (550 x 400, 24 fps, 1 frame), one
# DefineBinaryData tag of zeros as long as it takes, a ShowFrame, the End tag.
perl - <<'PERL'
use strict; use warnings;
use Compress::Zlib;
my $declared = 1 << 30;
my $rect = sprintf('%05b', 15) . join('', map { sprintf('%015b', $_) } 0, 11000, 0, 8000);
$rect .= '0' x ((8 - length($rect) % 8) % 8);
my $frame = pack('B*', $rect) . pack('v v', 24 << 8, 1);
my $tagBody = $declared - 8 - length($frame) - 6 - 4; # up to the ShowFrame and the End tag
my $body = $frame . pack('v V', 87 << 6 | 0x3F, $tagBody);
# The stored movie, sparse: zeros cost tmpfs nothing.
open my $f, '>:raw', 'stored.swf' or die; print $f "FWS\x0a" . pack('V', $declared) . $body;
seek $f, $declared - 4, 0; print $f pack('v', 1 << 6) . pack('v', 0); close $f;
# The body alone, streamed through zlib for CWS and written out for xz.
my ($d, $s) = deflateInit(-Level => 6); $s == Z_OK or die;
open my $c, '>:raw', 'zlib.swf' or die; print $c "CWS\x0a" . pack('V', $declared);
open my $raw, '>:raw', 'body.bin' or die;
my $zeros = "\0" x (1 << 20);
my $emit = sub { my ($chunk) = @_; print $raw $chunk; my ($out, $st) = $d->deflate($chunk); $st == Z_OK or die; print $c $out; };
$emit->($body);
my $left = $tagBody;
while ($left > 0) { my $n = $left < length($zeros) ? $left : length($zeros); $emit->(substr($zeros, 0, $n)); $left -= $n; }
$emit->(pack('v', 1 << 6) . pack('v', 0));
my ($out, $st) = $d->flush(); $st == Z_OK or die; print $c $out; close $c; close $raw;
PERL
# ZWS from xz's .lzma stream: 5 bytes of properties, 8 of size (unknown:
# an end marker follows the data), then the raw LZMA data.
xz --format=lzma -6 -c body.bin >body.lzma
rm body.bin
{
  printf 'ZWS\x0d'; perl -e 'print pack("V", 1 << 30)'
  perl -e 'print pack("V", (-s $ARGV[0]) - 13)' body.lzma
  head -c 5 body.lzma; tail -c +14 body.lzma
} >lzma.swf
rm body.lzma

# Every one of them is found whole, and the random bytes hold none.
for movie in stored zlib lzma; do
  line=$("$cli" info "$movie.swf")
  [[ $line == *", complete" ]] || { echo "unexpected: $line" >&2; exit 1; }
done
[[ $("$cli" info --scan random.bin) == "random.bin: no movie found" ]] || { echo "a movie in random bytes?" >&2; exit 1; }
for shape in tags cws nested chained chained-check; do
  [[ $("$cli" info --scan "shape-$shape.bin") == "shape-$shape.bin: no movie found" ]] || { echo "a movie in shape-$shape.bin?" >&2; exit 1; }
done
[[ $("$cli" info --scan stored.swf) == "stored.swf: movie at 0, 1073741824 bytes, "* ]] || { echo "scan missed the movie" >&2; exit 1; }

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.5f", b-a}'; }
rss() { # median peak RSS in MiB of three runs
  for _ in 1 2 3; do /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; done | median | awk '{printf "%.1f", $1/1024}'
}

scan=("$cli" info --scan random.bin)
grepping() { grep -c -a -F -e FWS -e CWS -e ZWS random.bin >grep.out || true; }

# The machine is shared and its speed drifts: the two take turns, one run
# each per round, so that every ratio compares them under one load.
for _ in 1 2; do "${scan[@]}" >/dev/null; grepping; done # warm-up
for round in $(seq "$rounds"); do
  start=$EPOCHREALTIME; "${scan[@]}" >/dev/null; end=$EPOCHREALTIME
  echo "$round scan $(elapsed "$start" "$end")"
  start=$EPOCHREALTIME; grepping; end=$EPOCHREALTIME
  echo "$round grep $(elapsed "$start" "$end")"
done >times.txt

scan_ms=$(awk '$2=="scan" {print $3*1000}' times.txt | median)
grep_ms=$(awk '$2=="grep" {print $3*1000}' times.txt | median)
ratio=$(awk '$2=="scan" {s[$1]=$3} $2=="grep" {g[$1]=$3} END {for (r in s) printf "%.4f\n", s[r]/g[r]}' times.txt | median)

timed() { # median wall ms of three runs
  for _ in 1 2 3; do start=$EPOCHREALTIME; "$@" >/dev/null; end=$EPOCHREALTIME; elapsed "$start" "$end"; echo; done |
    awk '{print $1*1000}' | median
}

printf '%-52s %10s %14s\n' "command" "median ms" "peak RSS MiB"
printf '%-52s %10.1f %14s\n' "quendrel-cli info --scan (${size_mib} MiB random)" "$scan_ms" "$(rss "${scan[@]}")"
printf '%-52s %10.1f %14s\n' "grep -c -a -F -e FWS -e CWS -e ZWS (same file)" "$grep_ms" \
  "$(for _ in 1 2 3; do /usr/bin/time -f %M grep -c -a -F -e FWS -e CWS -e ZWS random.bin 2>&1 >grep.out | tail -n 1; done | median | awk '{printf "%.1f", $1/1024}')"
for movie in stored zlib lzma; do
  printf '%-52s %10.1f %14s\n' "quendrel-cli info $movie.swf (1 GiB)" "$(timed "$cli" info "$movie.swf")" "$(rss "$cli" info "$movie.swf")"
done
printf '%-52s %10.1f %14s\n' "quendrel-cli info --scan stored.swf (1 GiB)" "$(timed "$cli" info --scan stored.swf)" \
  "$(rss "$cli" info --scan stored.swf)"
# The shapes, round by round beside the random bytes of their size.
for round in $(seq "$rounds"); do
  for shape in random tags cws nested chained chained-check; do
    start=$EPOCHREALTIME; "$cli" info --scan "shape-$shape.bin" >/dev/null; end=$EPOCHREALTIME
    echo "$round $shape $(elapsed "$start" "$end")"
  done
done >shapes.txt
shape_ms() { awk -v s="$1" '$2==s {print $3*1000}' shapes.txt | median; }
per_random() { # median of the per-round ratios to the random bytes
  awk -v s="$1" '$2=="random" {r[$1]=$3} $2==s {t[$1]=$3} END {for (k in t) printf "%.2f\n", t[k]/r[k]}' shapes.txt | median
}
printf '%-52s %10.1f %14s\n' "quendrel-cli info --scan (${shape_mib} MiB random)" "$(shape_ms random)" \
  "$(rss "$cli" info --scan shape-random.bin)"
printf '%-52s %10.1f %14s   %5.2f x random\n' "  ... (${shape_mib} MiB FWS headers in 15-byte tags)" "$(shape_ms tags)" \
  "$(rss "$cli" info --scan shape-tags.bin)" "$(per_random tags)"
printf '%-52s %10.1f %14s   %5.2f x random\n' "  ... (${shape_mib} MiB CWS\\x0a\\x00\\x40\\x00\\x00 over and over)" "$(shape_ms cws)" \
  "$(rss "$cli" info --scan shape-cws.bin)" "$(per_random cws)"
printf '%-52s %10.1f %14s   %5.2f x random\n' "  ... (1 MiB of nested CWS streams)" "$(shape_ms nested)" \
  "$(rss "$cli" info --scan shape-nested.bin)" "$(per_random nested)"
printf '%-52s %10.1f %14s   %5.2f x random\n' "  ... (256 KiB of CWS streams of chained stored blocks)" "$(shape_ms chained)" \
  "$(rss "$cli" info --scan shape-chained.bin)" "$(per_random chained)"
printf '%-52s %10.1f %14s   %5.2f x random\n' "  ... (the same, ending in a wrong Adler-32)" "$(shape_ms chained-check)" \
  "$(rss "$cli" info --scan shape-chained-check.bin)" "$(per_random chained-check)"
printf 'info --scan / grep: %.2f (median of the per-round ratios)\n' "$ratio"
echo "($rounds interleaved rounds on $(df -T "$work" | awk 'NR==2{print $2}'), $(nproc) cores)"
