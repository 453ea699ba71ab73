#!/usr/bin/env bash
# Installs the Debian packages (and the pinned npm packages of the end-to-end suite)
# that building and testing Tolvo needs. Idempotent: installs only what is missing
# and stays quiet when everything is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ make pkg-config clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # core library
  libsqlite3-dev libssl-dev nlohmann-json3-dev libicu-dev
  # keyring (Secret Service) and a real service for its tests
  libsecret-1-dev libglib2.0-dev gnome-keyring dbus dbus-x11
  # password check and its test harness
  libpam0g-dev libpam-wrapper
  # application
  qt6-base-dev qt6-svg-dev libqt6svg6 fonts-dejavu-core
  # end-to-end MCP suite, and the other programs' readers it checks the exports with
  nodejs python3 python3-yaml python3-dotenv
  # fuzzers (libFuzzer with the sanitizers)
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
# npm ships inside some Node.js builds (NodeSource); only Debian's node needs the separate package.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}" >&2
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The end-to-end suite's client library, at the versions the lockfile pins.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -f "$here/Tests/e2e/package-lock.json" ]; then
  if [ ! -d "$here/Tests/e2e/node_modules" ] || [ "$here/Tests/e2e/package-lock.json" -nt "$here/Tests/e2e/node_modules/.package-lock.json" ]; then
    (cd "$here/Tests/e2e" && npm ci --silent --no-audit --no-fund >/dev/null)
  fi
fi
