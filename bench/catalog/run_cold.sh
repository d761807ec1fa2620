#!/usr/bin/env bash
# Cold figures of the catalogue: each piece of work in a fresh process.
#   bench/catalog/run_cold.sh BUILD_DIR [DATA_DIR]
# Generates the data (once), then times with hyperfine (whole process) and prints the
# in-process figures of catalog_cold (wall and CPU of the work alone), peak memory with
# /usr/bin/time, and, when NODE_PATH holds iptv-playlist-parser, that parser on the same file.
set -euo pipefail
build="${1:?build directory}"
data="${2:-$build/catalog-bench-data}"
cold="$build/bench/catalog/catalog_cold"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$data"
[ -f "$data/m3u200k.m3u" ] || "$cold" gen m3u 200000 "$data/m3u200k.m3u"
[ -f "$data/vod100k.json" ] || "$cold" gen vod 100000 "$data/vod100k.json"
[ -f "$data/series20k.json" ] || "$cold" gen series 20000 "$data/series20k.json"
[ -f "$data/live30k.json" ] || "$cold" gen live 30000 "$data/live30k.json"
ls -l "$data"

runs=${RUNS:-7}
echo "== in-process figures, $runs fresh processes each (min / median)"
for job in "m3u m3u200k.m3u" "m3u1 m3u200k.m3u" "memchr m3u200k.m3u" "vod vod100k.json" "simdjson vod100k.json" \
           "series series20k.json" "live live30k.json"; do
  set -- $job
  for _ in $(seq "$runs"); do "$cold" "$1" "$data/$2"; done | python3 -c '
import sys, json
rs = [json.loads(l) for l in sys.stdin]
ms = sorted(r["ms"] for r in rs); cpu = sorted(r["cpu_ms"] for r in rs)
print("%-9s wall %8.1f / %8.1f ms   cpu %8.1f / %8.1f ms" % (rs[0]["mode"], ms[0], ms[len(ms)//2], cpu[0], cpu[len(cpu)//2]))'
done
"$cold" search "$data/vod100k.json" "dark"

if command -v hyperfine >/dev/null; then
  echo "== whole processes (hyperfine)"
  hyperfine -N --runs "$runs" --warmup 1 --style basic \
    "$cold memchr $data/m3u200k.m3u" "$cold m3u $data/m3u200k.m3u" \
    "$cold simdjson $data/vod100k.json" "$cold vod $data/vod100k.json"
fi

echo "== memory of a loaded catalogue (100 000 movies, 20 000 series, 30 000 channels)"
/usr/bin/time -f "peak RSS %M KB, %e s" "$cold" memory "$data/vod100k.json" "$data/series20k.json" "$data/live30k.json"

if [ -n "${NODE_PATH:-}" ] && [ -d "$NODE_PATH/iptv-playlist-parser" ]; then
  echo "== iptv-playlist-parser (node) on the same playlist"
  for _ in 1 2 3; do node "$here/iptv_parser_compare.js" "$data/m3u200k.m3u"; done
fi
