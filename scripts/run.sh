#!/usr/bin/env bash
# Builds and starts the program. Arguments go to the program, for example a document to open.
set -euo pipefail
root=$(dirname "$0")/..

"$root/scripts/build.sh"
exec "$root/build/bin/Morvatelle" "$@"
