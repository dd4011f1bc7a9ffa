#!/usr/bin/env bash
# Builds everything and runs every test. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
cd build
# Without -noreset the X server restarts whenever its last client leaves, and turns away a test that starts just then.
LANG=C.UTF-8 exec xvfb-run -a -s "-screen 0 1920x1200x24 -noreset" \
    ctest --output-on-failure --no-tests=error --parallel "$(nproc)" "$@"
