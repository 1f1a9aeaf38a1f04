#!/usr/bin/env bash
# Packs and extracts a 1 GiB movie on a 10 MiB player on tmpfs, and sets the
# figures beside cp and cat of the same bytes (the limit of this machine).
#   bench/pack-extract.sh [build/bin/quendrel-cli] [runs]
# Wall times are medians over the runs (hyperfine where present); peak RSS
# comes from /usr/bin/time.
set -euo pipefail
cd "$(dirname "$0")/.."

cli=${1:-build/bin/quendrel-cli}
runs=${2:-7}
movie_mib=${MOVIE_MIB:-1024}
[[ -x $cli ]] || { echo "build quendrel-cli first (scripts/test or cmake --build build)" >&2; exit 2; }
cli=$(realpath "$cli")

base=${BENCH_DIR:-/dev/shm}
work=$(mktemp -d "$base/quendrel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

head -c $((10 << 20)) /dev/urandom >player.exe
head -c $((movie_mib << 20)) /dev/urandom >movie.swf
"$cli" pack --player player.exe movie.swf >/dev/null
cat player.exe movie.swf >same-bytes.bin # what pack writes, for cp

pack="$cli pack --player player.exe movie.swf"
extract="$cli extract movie.exe"
cp_cmd="cp same-bytes.bin copy.bin"
cat_cmd="sh -c 'cat player.exe movie.swf >copy.bin'"

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

wall() { # median wall seconds of a command over $runs runs
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 1 --runs "$runs" --export-json t.json "$1" >/dev/null 2>&1 ||
      hyperfine --warmup 1 --runs "$runs" --export-json t.json "$1" >/dev/null
    python3 -c 'import json;print("%.3f"%json.load(open("t.json"))["results"][0]["median"])'
  else
    for _ in $(seq "$runs"); do
      /usr/bin/time -f %e sh -c "$1" 2>&1 >/dev/null | tail -n 1
    done | median
  fi
}

rss() { # median peak RSS in MiB
  for _ in $(seq 3); do
    /usr/bin/time -f %M sh -c "exec $1" 2>&1 >/dev/null | tail -n 1
  done | median | awk '{printf "%.1f", $1/1024}'
}

printf '%-32s %10s %10s %14s\n' "command ($movie_mib MiB movie)" "wall s" "× cp" "peak RSS MiB"
cp_wall=$(wall "$cp_cmd")
for name in pack extract cp cat; do
  case $name in
    pack) cmd=$pack ;; extract) cmd=$extract ;; cp) cmd=$cp_cmd ;; cat) cmd=$cat_cmd ;;
  esac
  w=$([[ $name == cp ]] && echo "$cp_wall" || wall "$cmd")
  r=$(rss "$cmd")
  printf '%-32s %10s %10s %14s\n' "$name" "$w" "$(awk -v a="$w" -v b="$cp_wall" 'BEGIN{printf "%.2f", a/b}')" "$r"
done
echo "(medians of $runs runs on $(df -T "$work" | awk 'NR==2{print $2}'), $(nproc) cores)"
