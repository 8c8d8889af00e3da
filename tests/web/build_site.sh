#!/usr/bin/env bash
# Builds the site for the browser's tests: scripts/web with this native build's tools.
# Usage: build_site.sh SOURCE-DIR NATIVE-BUILD-DIR OUT-DIR
# Exits 77 (skipped) when Debian's emscripten or chromium cannot be installed here.
set -uo pipefail
source="$1"
native="$2"
out="$3"
if ! "$source/scripts/install-packages" emscripten chromium python3-websocket; then
  echo "skipped: Debian's emscripten, chromium or python3-websocket cannot be installed"
  exit 77
fi
exec "$source/scripts/web" --native "$native" --out "$out"
