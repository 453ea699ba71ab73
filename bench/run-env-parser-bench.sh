#!/usr/bin/env bash
# Times our import parser and npm's dotenv on the same generated 100,000-line .env file, then the
# import_env tool (10,000 plain and 1,000 secret entries), in one run on one machine. Build first
# (`make build`: tolvo-mcp and the test helpers); needs Node and npm.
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
echo
# The import through the tool (in process, over a private store; no session bus, so secrets go to
# the encrypted file), then the same over stdio through the built tolvo-mcp.
"$build/bin/ImportEnvBenchmark"
echo
node "$here/mcp_import.mjs" "$build/bin/tolvo-mcp"
