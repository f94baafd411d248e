#!/usr/bin/env bash
# The benchmark: builds the bench preset (build-bench/), then times the batch
# and the interactive converter against wc -l and cat on generated sources.
#   bench/run.sh [--sizes 1e4,1e5,1e6,1e7] [--cases contour,dense,sparse] [--runs 5]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! (cd "$root" && cmake --preset bench && cmake --build --preset bench --target iso2tlv generate_source) >"$log" 2>&1; then
  cat "$log" >&2
  echo "bench/run.sh: the build failed" >&2
  exit 1
fi
python3 "$root/bench/measure.py" --build "$root/build-bench" "$@"
