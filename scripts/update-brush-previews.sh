#!/usr/bin/env bash
# Paints the previews of the built-in brushes anew. They are kept in the tree because painting them needs a display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
rm -f build/artifacts/es-preview-*.png
MORVATELLE_TEST_GL=es xvfb-run -a build/bin/tst_builtinbrushes everyBrushPaintsInItsOwnWay

previews=engine/resource/brushpkgs/pkg0/preview
mkdir -p "$previews"
rm -f "$previews"/*.png
for file in build/artifacts/es-preview-*.png; do
    cp "$file" "$previews/${file##*/es-preview-}"
done
