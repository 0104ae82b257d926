#!/usr/bin/env bash
# The playground: builds the WebAssembly module and the page with the preset "web",
# then runs the end-to-end script suite on the module under Node, the highlighter
# against the editor grammar, and the page in headless Chromium, and measures the page. Runs after the main
# build, whose build/tarnix and build/tests/script_tests its tests compare with and reuse.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v emcc >/dev/null || missing+=(emscripten)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
[ -x /usr/bin/chromium ] || missing+=(chromium)
[ -x /usr/bin/chromedriver ] || missing+=(chromium-driver)
/usr/bin/python3 -c 'import selenium' 2>/dev/null || missing+=(python3-selenium)
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests compare with the main build's programs; the page's build needs none of them.
test -x build/tarnix && test -x build/tests/script_tests && test -x build/lsp/tarnix-lsp ||
    { echo "web.sh: run the main build first (build/)" >&2; exit 1; }

echo "== playground: build the module and the page"
cmake --workflow --preset web

echo "== playground: script suite on the module, highlighter, page in Chromium"
ctest --test-dir build-web -j4 --output-on-failure

if [ -f build-web/site/playground.js ]; then
    echo "== playground: what a visitor downloads, and key press to updated notes"
    /usr/bin/python3 web/test/measure.py --site build-web/site
else
    cat build-web/site/page-not-bundled.txt
fi
