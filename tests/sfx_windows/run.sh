#!/usr/bin/env bash
# The Windows self-extractor's dialogs under Wine and Xvfb: self-extracting programs made
# from small archives (the stub followed by the archive, nothing between), each run through
# stub_driver.exe, which types the folder, presses the buttons, answers the password dialog
# and reports every message box; then the extracted files are checked.
# Usage: run.sh BUILD_DIR WORK_DIR [MADE_PROGRAM DATA_DIR]. WORK_DIR must lie on the Wine
# prefix's C: drive (WINEPREFIX set, as scripts/test-windows.sh does); without DISPLAY a
# private Xvfb is started. MADE_PROGRAM, a program that the module's MakeSFX made from an
# archive of DATA_DIR's a.txt, docs/sub/c.txt and e.txt (encrypted with "secret"), is checked
# to start with this stub and to extract those files as they are.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
work=$2
made=${3:-}
made_data=${4:-}
: "${WINEPREFIX:?the Wine prefix}"
stub=$build/sfx/kolvane-sfx-stub.exe
driver=$build/sfx/stub_driver.exe

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$displayfile")"
  rm -f "$displayfile"
fi

# Wine's desktop keeps the display of the program that started the session, and an earlier
# step's display may be gone (or there was none): then no dialog can show. The programs of
# earlier steps are ended, so that this step starts a session of its own on its display.
wineserver -k >/dev/null 2>&1 || true
wineserver -w

rm -rf "$work"
mkdir -p "$work/archives"
python3 "$here/make_archives.py" "$work/archives"
cp "$stub" "$work/bare.exe"  # a stub without an archive
for archive in plain crypted damaged badheader; do
  cat "$stub" "$work/archives/$archive.zip" > "$work/$archive.exe"
done
# The Windows form of a path below the prefix's C: drive.
windows_path() { echo "C:${1#"$WINEPREFIX"/drive_c}" | tr / '\\'; }

failures=0
fail() { echo "FAILED: $case: $*"; failures=$((failures + 1)); }

# run_case NAME PROGRAM DRIVER-ARGUMENTS...: runs the program from the case's folder
# $work/NAME (its current folder), whose out/ is the usual destination.
run_case() {
  case=$1
  local program=$2
  shift 2
  mkdir -p "$work/$case/out"
  transcript=$(cd "$work/$case" &&
               wine "$driver" "$(windows_path "$work/$program.exe")" "$@" 2>/dev/null |
               tr -d '\r' || true)
  echo "== $case"
  echo "$transcript" | sed 's/^/  /'
}
# expect_transcript LINES...: the driver's report, line for line.
expect_transcript() {
  local expected
  expected=$(printf '%s\n' "$@")
  [ "$transcript" = "$expected" ] || fail "the transcript differs; expected:
$expected"
}
expect_file() {  # expect_file PATH CONTENT
  [ -f "$work/$case/$1" ] && [ "$(cat "$work/$case/$1")" = "$2" ] || fail "$1 is not '$2'"
}
expect_files() {  # expect_files PATH...: exactly these files below the case's folder
  local got expected
  got=$(cd "$work/$case" && find . -type f | sed 's|^\./||' | sort)
  expected=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
  [ "$got" = "$expected" ] || fail "files: $(echo $got), expected: $(echo $expected)"
}

dialog='dialog: ZIP self-extractor / Choose destination folder /   /  '
message='message: ZIP self-extractor'

# The entries, the folder entry and the folder of docs/b.txt; the leaving name stays inside.
run_case plain plain --folder 'out'
expect_transcript "$dialog" 'folder: '"$(windows_path "$work/plain")" \
  "$message: 4 files extracted! | status: ../escape.txt | " 'exit: 0'
expect_file out/a.txt alpha
expect_file out/escape.txt escape
[ "$(wc -l < "$work/plain/out/docs/b.txt")" = 2000 ] &&
  [ "$(tail -n 1 "$work/plain/out/docs/b.txt")" = "line 1999" ] || fail "docs/b.txt differs"
expect_files out/a.txt out/docs/b.txt out/escape.txt

# The password is asked once, for the first encrypted entry, and kept for the second.
run_case password crypted --folder 'out' --password secret
expect_transcript "$dialog" "folder: $(windows_path "$work/password")" \
  'password dialog: Enter password for file s1.txt' \
  "$message: 2 files extracted! | status: s2.txt | " 'exit: 0'
expect_file out/s1.txt "first secret"
expect_file out/s2.txt "second secret"
expect_files out/s1.txt out/s2.txt

# A wrong password, or none, stops the extraction at once, without a summary.
for answer in wrong none; do
  if [ "$answer" = wrong ]; then
    run_case wrong-password crypted --folder 'out' --password wrong
    shown='Wrong password!'
  else
    run_case no-password crypted --folder 'out'
    shown='No password!'
  fi
  expect_transcript "$dialog" "folder: $(windows_path "$work/$case")" \
    'password dialog: Enter password for file s1.txt' \
    "$message: $shown | status: s1.txt | " 'exit: 1'
  expect_files
done

# Damaged data is reported by name and the others are extracted: a CRC mismatch (the file
# keeps what was read), a local header without its signature (no file at all).
run_case crc-mismatch damaged --folder 'out'
expect_transcript "$dialog" "folder: $(windows_path "$work/$case")" \
  "$message: CRC error in file bad.txt! | status: bad.txt | " \
  "$message: 1 files extracted! | status: good.txt | " 'exit: 1'
expect_file out/good.txt good
expect_files out/bad.txt out/good.txt
run_case damaged-header badheader --folder 'out'
expect_transcript "$dialog" "folder: $(windows_path "$work/$case")" \
  "$message: Read error in file a.txt! | status: a.txt | " \
  "$message: 1 files extracted! | status: b.txt | " 'exit: 1'
expect_file out/b.txt b
expect_files out/b.txt

# An output file that cannot be made (a folder holds its name) is reported; the rest goes on.
mkdir -p "$work/blocked/out/a.txt"
run_case blocked plain --folder 'out'
expect_transcript "$dialog" "folder: $(windows_path "$work/$case")" \
  "$message: Couldn't open output file a.txt! | status: a.txt | " \
  "$message: 3 files extracted! | status: ../escape.txt | " 'exit: 1'
expect_files out/docs/b.txt out/escape.txt

# A stub without an archive behind it.
run_case bare bare --folder 'out'
expect_transcript "$dialog" "folder: $(windows_path "$work/$case")" \
  "$message: Corrupted file! Exiting...\\n | status:   |  " 'exit: 1'

# Cancel leaves without extracting.
run_case cancel plain --folder 'out' --cancel
expect_transcript "$dialog" "folder: $(windows_path "$work/$case")" 'exit: 1'
expect_files

# The browser starts from the folder typed (relative to the current one), and its choice
# (here that folder) replaces the field's text. The folder is one of Wine's own: Wine's
# browser may not find a folder made while its session runs, and then starts at the desktop.
up=$(windows_path "$work/browse" | tr -cd '\\' | sed 's/\\/..\\/g')  # to C:\ from there
run_case browse bare --folder "${up}windows\\system32" --browse --cancel
expect_transcript "$dialog" "folder: $(windows_path "$work/$case")" 'browser: Choose folder' \
  'folder after browsing: C:\windows\system32' 'exit: 1'

# A folder that does not exist is not made: the current folder stays the destination.
run_case missing-folder plain --folder 'nowhere'
expect_transcript "$dialog" "folder: $(windows_path "$work/$case")" \
  "$message: 4 files extracted! | status: ../escape.txt | " 'exit: 0'
expect_files a.txt docs/b.txt escape.txt

# Different files already in the destination are replaced only when the user answers so, for
# one file or for the rest; a file that holds the entry's data is not asked about. Each row:
# the case, the entries asked about and the answers given (closing the question keeps the
# file), the expected content of a.txt, docs/b.txt ("new": the archive's) and escape.txt, the
# summary messages, and the entry that the status line names last (a file kept is not
# written, so its name is not shown). In replace-each, escape.txt holds the entry's data.
while IFS='|' read -r name asked answers a_text b_text escape_text summary status; do
  mkdir -p "$work/$name/out/docs"
  printf 'old a' > "$work/$name/out/a.txt"
  printf 'old b' > "$work/$name/out/docs/b.txt"
  if [ "$name" = replace-each ]; then printf 'escape\n'; else printf 'old escape'; fi \
    > "$work/$name/out/escape.txt"
  run_case "$name" plain --folder 'out' --replace "$answers"
  expected=("$dialog" "folder: $(windows_path "$work/$case")")
  IFS=',' read -r -a entries <<< "$asked"
  IFS=',' read -r -a given <<< "$answers"
  for i in "${!entries[@]}"; do
    expected+=("replace dialog: ZIP self-extractor: A different file is there already where ${entries[$i]} goes. Replace it? -> ${given[$i]}")
  done
  IFS=';' read -r -a messages <<< "$summary"
  for text in "${messages[@]}"; do expected+=("$message: $text | status: $status | "); done
  expected+=('exit: 0')
  expect_transcript "${expected[@]}"
  expect_file out/a.txt "$a_text"
  if [ "$b_text" = new ]; then
    [ "$(wc -l < "$work/$case/out/docs/b.txt")" = 2000 ] || fail "docs/b.txt is not the archive's"
  else
    expect_file out/docs/b.txt "$b_text"
  fi
  expect_file out/escape.txt "$escape_text"
  expect_files out/a.txt out/docs/b.txt out/escape.txt
done <<'ROWS'
replace-each|a.txt,docs/b.txt|no,yes|old a|new|escape|3 files extracted!;1 files kept as they were!|../escape.txt
replace-all|a.txt|all|alpha|new|escape|4 files extracted!|../escape.txt
replace-none|a.txt|none|old a|old b|old escape|1 files extracted!;3 files kept as they were!|docs/
replace-closed|a.txt,docs/b.txt,../escape.txt|close,close,yes|old a|old b|escape|2 files extracted!;2 files kept as they were!|../escape.txt
ROWS


if [ -n "$made" ]; then
  case=made-by-module
  cmp -n "$(stat -c %s "$stub")" "$stub" "$made" || fail "the module's stub is not this build's"
  cp "$made" "$work/made.exe"
  run_case made-by-module made --folder 'out' --password secret
  [ "$(echo "$transcript" | tail -n 1)" = 'exit: 0' ] || fail "the program did not extract all"
  for file in a.txt docs/sub/c.txt e.txt; do
    cmp "$made_data/$file" "$work/$case/out/$file" || fail "$file differs"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "the Windows stub's dialogs: $failures failed"
  exit 1
fi
echo "the Windows stub's dialogs: passed"
