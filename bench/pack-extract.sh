#!/usr/bin/env bash
# Packs and extracts a 1 GiB movie on a 10 MiB player on tmpfs, and sets the
# figures beside cp and cat of the same bytes (the limit of this machine).
#   bench/pack-extract.sh [build/bin/quendrel-cli] [runs]
# Wall times are medians over interleaved rounds; peak RSS comes from
# /usr/bin/time.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=${1:-build/bin/quendrel-cli}
runs=${2:-15}
movie_mib=${MOVIE_MIB:-1024}
[[ -x $cli ]] || { echo "build quendrel-cli first (scripts/test or cmake --build build)" >&2; exit 2; }
cli=$(realpath "$cli")

base=${BENCH_DIR:-/dev/shm}
work=$(mktemp -d "$base/quendrel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Every source is written the same way (by cat, in large writes): on tmpfs
# the way a file was written shows in how fast it is read back.
head -c $((10 << 20)) /dev/urandom >random.bin && cat random.bin >player.exe
head -c $((movie_mib << 20)) /dev/urandom >random.bin && cat random.bin >movie.swf
rm random.bin
"$cli" pack --player player.exe movie.swf >/dev/null
cat player.exe movie.swf >same-bytes.bin # what pack writes, for cp
mkdir out

pack="$cli pack --player player.exe movie.swf"
extract="$cli extract --out out movie.exe"
cp_cmd="cp same-bytes.bin copy.bin"
cat_cmd="sh -c 'cat player.exe movie.swf >copy.bin'"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

names=(pack extract cp cat)
cmds=("$pack" "$extract" "$cp_cmd" "$cat_cmd")
targets=(movie.exe out/movie.swf copy.bin copy.bin)

# The machine is shared and its speed drifts: the commands take turns, one
# run each per round, so that every round compares them under one load, and
# each ratio to cp is taken within its round.
for i in "${!cmds[@]}"; do sh -c "${cmds[$i]}" >/dev/null; done # warm-up
for round in $(seq "$runs"); do
  for i in "${!cmds[@]}"; do
    # Every command writes a new file: replacing a 1 GiB file costs freeing
    # the old one, in a pattern that differs between the tools.
    rm -f "${targets[$i]}"
    start=$EPOCHREALTIME
    sh -c "exec ${cmds[$i]}" >/dev/null
    end=$EPOCHREALTIME
    echo "$round ${names[$i]} $(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.4f", b-a}')"
  done
done >times.txt

rss() { # median peak RSS in MiB
  for _ in 1 2 3; do
    /usr/bin/time -f %M sh -c "exec $1" 2>&1 >/dev/null | tail -n 1
  done | median | awk '{printf "%.1f", $1/1024}'
}

printf '%-32s %10s %10s %14s\n' "command ($movie_mib MiB movie)" "wall s" "× cp" "peak RSS MiB"
for i in "${!cmds[@]}"; do
  name=${names[$i]}
  wall=$(awk -v n="$name" '$2==n {print $3}' times.txt | median)
  ratio=$(awk -v n="$name" '$2==n {t[$1]=$3} $2=="cp" {c[$1]=$3} END {for (r in t) printf "%.4f\n", t[r]/c[r]}' times.txt | median)
  printf '%-32s %10.3f %10.2f %14s\n' "$name" "$wall" "$ratio" "$(rss "${cmds[$i]}")"
done
echo "(medians of $runs interleaved rounds on $(df -T "$work" | awk 'NR==2{print $2}'), $(nproc) cores; × cp is the median of the ratios within each round)"
