#!/usr/bin/env bash
# The Windows build under Wine (64-bit): builds build-windows/ with scripts/build-windows.sh,
# makes a private Wine prefix, and runs the Windows tests in it. The prefix's C: drive is the
# working folder, so that a test's absolute path never reaches the real file system.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/build-windows.sh
build=$root/build-windows

export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/kolvane-wine.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wine wineboot -i >/dev/null 2>&1
wineserver -w
work=$WINEPREFIX/drive_c/work
mkdir -p "$work"
cd "$work"

failures=0
# Runs one cross-built test program with a gtest filter; the exclusions are tests of the
# Linux rules (modes, links, signals, the rooted BasePath form) and tests that drive peers
# through a POSIX shell, which the Linux suite runs.
run_tests() {
  local program=$1 filter=${2:-*}
  echo "== $program ($filter)"
  if ! wine "$build/$program.exe" --gtest_brief=1 --gtest_filter="$filter"; then
    echo "FAILED: $program"
    failures=$((failures + 1))
  fi
}
run_tests test_archive_paths
run_tests test_archive_read
run_tests test_archive_write '-WriterInterop.*'
run_tests test_rewrite '-RewritePermissions.*:KillTest.*'
run_tests test_windows
run_tests test_platform '-FindFilesTest.*Links*:FolderIdentityTest.*Link*:AttributesTest.*'

if [ "$failures" -ne 0 ]; then
  echo "windows tests: $failures failed"
  exit 1
fi
echo "windows tests passed"
