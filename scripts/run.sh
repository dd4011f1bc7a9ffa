#!/usr/bin/env bash
# Builds and starts the program.
set -euo pipefail
root=$(dirname "$0")/..

"$root/scripts/build.sh"
if [[ -x $root/build/bin/Morvatelle ]]; then
    exec "$root/build/bin/Morvatelle" "$@"
fi
echo "Everything is built, but there is no program to start yet."
