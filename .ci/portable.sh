#!/usr/bin/env bash
# The other toolchains: clang with libc++ (build and whole suite), and Windows built with
# mingw-w64 and tested under wine (its unit tests, then the end-to-end and hostile-input
# suites of the Linux build run against tarnix.exe), and the Windows ZIP package.
# Prints how long each stage takes. Uses the Linux build in build/, making it if missing.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v clang++ >/dev/null || missing+=(clang)
[ -f /usr/lib/x86_64-linux-gnu/libc++.so ] || missing+=(libc++-dev)
[ -f /usr/lib/x86_64-linux-gnu/libc++abi.so ] || missing+=(libc++abi-dev)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
[ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
stage_start=$SECONDS
stage_done() {
    echo "== $1 took $((SECONDS - stage_start)) s"
    stage_start=$SECONDS
}

echo "== clang with libc++: build and test (warnings are errors)"
cmake --preset libcxx
cmake --build --preset libcxx -j"$jobs"
ctest --preset libcxx -j"$jobs"
stage_done "clang with libc++"

echo "== Windows: cross-build with mingw-w64, unit tests under wine"
cmake --preset windows
cmake --build --preset windows -j"$jobs"
# The first test makes the wine prefix build/windows/wine-prefix, which the runs below share.
ctest --preset windows
stage_done "Windows build and unit tests"

echo "== Windows: the end-to-end and hostile-input suites against tarnix.exe under wine"
if [ ! -x build/tests/script_tests ] || [ ! -x build/tests/hostile_tests ]; then
    cmake -S . -B build && cmake --build build -j"$jobs"
fi
export WINEPREFIX=$PWD/build/windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One wine server for all the runs below, up until this script ends. Left to itself it
# exits after each run, and a run that starts while it exits loses its connection
# ("wine client error: recvmsg: Connection reset by peer") and fails its test.
/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
export TARNIX_TEST_COMMAND="/usr/lib/wine/wine64 $PWD/build/windows/tarnix.exe"
build/tests/script_tests
# The harness_hooks group runs the Linux core in-process; only hostile_input runs tarnix.exe.
build/tests/hostile_tests --gtest_filter='hostile_input.*'
unset TARNIX_TEST_COMMAND
stage_done "Windows end-to-end suites"

echo "== Windows: tarnix-check reads CR LF as a line end, as tarnix does there"
printf 'FIRELN "a"\r\nNUKE\r\n' >build/windows/crlf.tnx
checked=$(/usr/lib/wine/wine64 build/windows/check/tarnix-check.exe build/windows/crlf.tnx)
if [ -n "$checked" ]; then
    echo "tarnix-check.exe found something in a CR LF script that tarnix.exe runs: $checked" >&2
    exit 1
fi
stage_done "Windows checker"

echo "== Windows: tarnix-fmt replaces a file in place and keeps CR LF line ends"
printf 'fireln "a"\r\n  nuke  \n' >build/windows/untidy.tnx
printf 'FIRELN "a"\r\nNUKE\n' >build/windows/tidy.tnx
/usr/lib/wine/wine64 build/windows/fmt/tarnix-fmt.exe build/windows/untidy.tnx
if ! cmp build/windows/untidy.tnx build/windows/tidy.tnx; then
    echo "tarnix-fmt.exe left: $(od -An -c build/windows/untidy.tnx)" >&2
    exit 1
fi
stage_done "Windows formatter"

echo "== Windows: the ZIP package"
(cd build/windows && cpack -G ZIP)
# The listing is read whole first: a grep -q that stops at its match would end the
# lister with SIGPIPE, which pipefail turns into a failure.
zip_contents=$(cmake -E tar tf build/windows/tarnix-*-win64.zip)
grep -q '/bin/tarnix.exe$' <<<"$zip_contents"
grep -q '/bin/tarnix-check.exe$' <<<"$zip_contents"
grep -q '/bin/tarnix-fmt.exe$' <<<"$zip_contents"
stage_done "Windows ZIP"
