#!/usr/bin/env bash
# clang-tidy on every C++ file of the native build's compile database (build/, which the
# README's test command makes), with the checks of .clang-tidy and every warning an error.
# The playground's module is built by emscripten and is not in that database.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-tidy >/dev/null || {
    apt-get update
    apt-get install -y --no-install-recommends clang-tidy
}
test -f build/compile_commands.json ||
    { echo "tidy.sh: run the main build first (build/)" >&2; exit 1; }

root=$(pwd)
/usr/bin/python3 - "$root" >build/tidy-files.txt <<'PY'
import json, sys
root = sys.argv[1] + "/"
with open("build/compile_commands.json") as database:
    files = sorted({entry["file"] for entry in json.load(database)})
print("\n".join(f for f in files if f.startswith(root) and not f.startswith(root + "build")))
PY
echo "== clang-tidy on $(wc -l <build/tidy-files.txt) files"
xargs -P "$(nproc)" -n 1 clang-tidy -p build --quiet --warnings-as-errors='*' <build/tidy-files.txt
