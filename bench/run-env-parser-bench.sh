#!/usr/bin/env bash
# Times our import parser and npm's dotenv on the same generated 100,000-line .env file, in one run
# on one machine. Build first (`make build`); needs Node and npm.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${BUILD_DIR:-$here/../build}
sample=$(mktemp --suffix=.env)
trap 'rm -f "$sample"' EXIT

if [ ! -d "$here/node_modules/dotenv" ]; then
  (cd "$here" && npm ci --silent --no-audit --no-fund)
fi

TOLVO_BENCH_ENV_FILE="$sample" "$build/bin/EnvTextParserBenchmark" --benchmark_min_time=2
echo
node "$here/dotenv-parse-bench.js" "$sample"
