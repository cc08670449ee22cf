#!/usr/bin/env bash
# The Windows builds under Wine: builds the 64-bit programs (build-windows/) and the 32-bit
# ones (build-windows32/) with scripts/build-windows.sh, makes a private 64-bit Wine prefix
# (which runs 32-bit programs as 64-bit Windows does, their system folder being syswow64), and
# runs the Windows tests of both in it. Both modules are registered side by side, each in its
# own registry view. The prefix's C: drive is the working folder, so that a test's absolute
# path never reaches the real file system.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# How long each part took, for keeping CI's time in view.
part() { echo "== ${SECONDS}s: $*"; }
part "64-bit build"
scripts/build-windows.sh 64
part "32-bit build"
scripts/build-windows.sh 32
part "the test programs"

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
# One server for the whole run: a server that exits when it has been idle for a moment can go
# just as the next program connects ("recvmsg: Connection reset by peer"), failing that step.
wineserver -p
work=$WINEPREFIX/drive_c/work
mkdir -p "$work"
cd "$work"

# What differs between the two architectures: the build, the module's folder, the system
# folder of the matching hosts (regsvr32, cscript), the registry view they see, and Wine's
# loader for them. `wine` is the 32-bit loader once 32-bit Wine is installed, and a 32-bit
# process that names system32 gets syswow64: the 64-bit hosts need Wine's 64-bit loader.
select_architecture() {
  arch=$1
  if [ "$arch" = 64 ]; then
    build=$root/build-windows module_folder=module system='C:\windows\system32' view=/reg:64
    host_wine=/usr/lib/wine/wine64
  else
    build=$root/build-windows32 module_folder=module32 system='C:\windows\syswow64' view=/reg:32
    host_wine=wine
  fi
  module_work=$work/$module_folder
  module_path="C:\\work\\$module_folder\\KOLVANE.OCX"
}

failures=0
# Runs one cross-built test program with a gtest filter; the exclusions are tests of the
# Linux rules (modes, links, signals, the rooted BasePath form) and tests that drive peers
# through a POSIX shell, which the Linux suite runs.
run_tests() {
  local program=$1 filter=${2:-*}
  echo "== $arch-bit $program ($filter)"
  if ! wine "$build/$program.exe" --gtest_brief=1 --gtest_filter="$filter"; then
    echo "FAILED: $arch-bit $program"
    failures=$((failures + 1))
  fi
}
for architecture in 64 32; do
  select_architecture "$architecture"
  run_tests test_archive_paths
  run_tests test_archive_read
  run_tests test_archive_write '-WriterInterop.*:WriterEncryption.AStreamedEntryTakesTheTimeCheckByte'
  run_tests test_rewrite '-RewritePermissions.*:KillTest.*'
  run_tests test_windows
  run_tests test_platform '-FindFilesTest.*Links*:FolderIdentityTest.*Link*:AttributesTest.*'
done

# ---- The modules: registration, script hosts, peers, unregistration ----
part "the modules"
for architecture in 64 32; do
  select_architecture "$architecture"
  mkdir -p "$module_work/data/docs/sub" "$module_work/blocked/s.txt" "$module_work/peer/p"
  cd "$module_work"
  cp "$build/KOLVANE.OCX" .
  head -c 6000 /dev/zero | tr '\0' 'a' > data/a.txt
  touch -d '2001-06-15 14:30:20' data/a.txt
  chmod a-w data/a.txt
  echo "bee" > data/docs/b.txt
  echo "sea" > data/docs/sub/c.txt
  echo "encrypted content" > data/e.txt
  head -c 3000 /dev/zero | tr '\0' 'q' > peer/p/q.txt
  echo "r" > peer/r.txt
  (cd peer && zip -qr ../peer.zip p/q.txt r.txt)
  echo "the secret" > s.txt
  zip -q -P right secret.zip s.txt
  rm s.txt
  # Names that Python's zipfile stores as UTF-8 (flag bit 11).
  python3 -c '
import zipfile
with zipfile.ZipFile("python.zip", "w", zipfile.ZIP_DEFLATED) as z:
    for name in ("\u65e5\u672c.txt", "sub/\u00fc\u00df.txt", "\u0416.txt"):
        z.writestr(name, "from python: " + name)
'
  # A name and comment kept in CP932 with their UTF-8 blocks (0x7075, 0x6375), and a name
  # whose block no longer matches it.
  python3 -c '
import struct, zlib
def block(tag, text, stored):
    data = b"\x01" + struct.pack("<I", zlib.crc32(stored)) + text.encode()
    return struct.pack("<HH", tag, len(data)) + data
entries = ((b"\x93\xfa\x96\x7b\x8c\xea.txt", "\u65e5\u672c\u8a9e.txt", "\u30b3\u30e1\u30f3\u30c8", None),
           (b"old.txt", "\u65e7.txt", "", b"other.txt"))
local, central = b"", b""
for stored, name, comment, crc_of in entries:
    data, note = ("data of " + name).encode(), comment.encode("cp932")
    extra = block(0x7075, name, crc_of or stored) + (block(0x6375, comment, note) if comment else b"")
    fixed = struct.pack("<HHHHI", 0, 0, 0x73ca, 0x2acf, zlib.crc32(data)) + struct.pack("<II", len(data), len(data))
    central += struct.pack("<IHH", 0x02014b50, 0x0314, 20) + fixed + struct.pack(
        "<HHHHHII", len(stored), len(extra), len(note), 0, 0, 0o100644 << 16, len(local)) + stored + extra + note
    local += struct.pack("<IH", 0x04034b50, 20) + fixed + struct.pack("<HH", len(stored), len(extra)) + stored + extra + data
end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 2, 2, len(central), len(local), 0)
open("unicode_fields.zip", "wb").write(local + central + end)
'
  # Names that Windows cannot create as written, between two that it can.
  python3 -c '
import zipfile
with zipfile.ZipFile("unsafe.zip", "w") as z:
    for name in ("first.txt", "CON", "aux.txt", "sub/NUL.txt", "COM0", "lpt\u00b9.log",
                 "Com\u00b3 .txt", "q?.txt", "dot.", "space ", "name:stream", "last.txt"):
        z.writestr(name, "data of " + name)
'
  cp "$root"/tests/windows/scripts/* "$root"/examples/windows/* .
done

check() {  # check DESCRIPTION COMMAND...: counts a failure when the command fails
  local what=$1
  shift
  local output
  if output=$("$@" 2>&1); then echo "ok: $what"; else
    echo "$output" | tail -n 5 | sed 's/^/  /'
    echo "FAILED: $arch-bit: $what"
    failures=$((failures + 1))
  fi
}
# The hosts of the selected architecture: its regsvr32 and cscript, its registry view.
regsvr32() { "$host_wine" "$system\\regsvr32.exe" "$@"; }
cscript() { "$host_wine" "$system\\cscript.exe" //nologo "$@"; }
reg_query() { "$host_wine" reg query "$@" "$view"; }
# Prints a registry value as `wine reg query` shows it: its type and data.
reg_value() {
  local key=$1 name=$2
  if [ -z "$name" ]; then
    reg_query "$key" /ve 2>/dev/null | tr -d '\r' | awk '/REG_/ {sub(/^ +[^ ]+ +/, ""); print; exit}'
  else
    reg_query "$key" /v "$name" 2>/dev/null | tr -d '\r' | awk '/REG_/ {sub(/^ +[^ ]+ +/, ""); print; exit}'
  fi
}
expect_value() {  # expect_value KEY NAME EXPECTED
  local got attempt
  # Read up to three times: once in some twenty runs a query under Wine came back empty for a
  # key that the next query found.
  for attempt in 1 2 3; do
    got=$(reg_value "$1" "$2" || true)
    [ "$got" = "$3" ] && break
    sleep 0.5
  done
  if [ "$got" = "$3" ]; then echo "ok: $1 [$2]"; else
    echo "FAILED: $arch-bit: $1 [$2]: '$got', expected '$3'"; failures=$((failures + 1)); fi
}
# Runs a script under cscript and checks its last line, which cscript leaves as the only
# sign of how the script went (it exits 0 even when the script fails).
run_script() {
  local script=$1
  shift
  local output
  output=$(cscript "$script" "$@" 2>&1 | tr -d '\r' || true)
  echo "$output" | sed 's/^/  /'
  if [ "$(echo "$output" | tail -n 1)" = "RESULT ok" ]; then echo "ok: $script"; else
    echo "FAILED: $arch-bit: $script"; failures=$((failures + 1)); fi
}

clsid='{643ED536-2C08-49FB-8B04-511FE9FF87AB}'
page_clsid='{ED02B72B-81C2-45EA-9EB2-6C6FB7935189}'  # the property page's class
libid='{479B56F2-E5EB-419A-800C-0DD2B41D1120}'
diid='{EC5494F4-267F-4F15-88AE-0D6C0FE775EC}'
printf 'On Error Resume Next\r\nSet k = CreateObject("KOLVANE.KolvaneCtrl.1")\r\nWScript.Echo "RESULT " & Err.Number\r\n' > "$work/create.vbs"
# created N: CreateObject in the selected architecture's script host ends with error N.
created() { cscript 'C:\work\create.vbs' | tr -d '\r' | grep -qx "RESULT $1"; }

# Both modules are registered before either is used, so that every check below runs with
# the other architecture's module registered too.
for architecture in 64 32; do
  select_architecture "$architecture"
  cd "$module_work"
  check "regsvr32" regsvr32 /s KOLVANE.OCX
  check "regsvr32 a second time" regsvr32 /s KOLVANE.OCX
done

for architecture in 64 32; do
  select_architecture "$architecture"
  cd "$module_work"
  echo "== $arch-bit KOLVANE.OCX"
  expect_value 'HKCR\KOLVANE.KolvaneCtrl.1' '' 'REG_SZ    Kolvane Control'
  expect_value 'HKCR\KOLVANE.KolvaneCtrl.1\CLSID' '' "REG_SZ    $clsid"
  expect_value "HKCR\CLSID\\$clsid" '' 'REG_SZ    Kolvane Control'
  expect_value "HKCR\CLSID\\$clsid\ProgID" '' 'REG_SZ    KOLVANE.KolvaneCtrl.1'
  expect_value "HKCR\CLSID\\$clsid\InprocServer32" '' "REG_SZ    $module_path"
  expect_value "HKCR\CLSID\\$clsid\InprocServer32" ThreadingModel 'REG_SZ    Apartment'
  expect_value "HKCR\CLSID\\$clsid\ToolboxBitmap32" '' "REG_SZ    $module_path, 1"
  expect_value "HKCR\CLSID\\$clsid\MiscStatus\1" '' 'REG_SZ    132497'
  expect_value "HKCR\CLSID\\$clsid\TypeLib" '' "REG_SZ    $libid"
  expect_value "HKCR\CLSID\\$clsid\Version" '' 'REG_SZ    1.0'
  check "the Control key" reg_query "HKCR\CLSID\\$clsid\Control"
  expect_value "HKCR\CLSID\\$page_clsid\InprocServer32" '' "REG_SZ    $module_path"
  expect_value "HKCR\CLSID\\$page_clsid\InprocServer32" ThreadingModel 'REG_SZ    Apartment'
  check "no Insertable key" bash -c "! $host_wine reg query 'HKCR\CLSID\\$clsid\Insertable' $view"
  expect_value "HKCR\TypeLib\\$libid\1.0\409\win$arch" '' "REG_SZ    $module_path"
  expect_value "HKCR\Interface\\$diid" '' 'REG_SZ    _DKolvane'

  run_script main_job.vbs "C:\\work\\$module_folder"
  run_script errors.vbs "C:\\work\\$module_folder"
  run_script main_job.js "C:\\work\\$module_folder"
  run_script unicode_names.js "C:\\work\\$module_folder"
  run_script unsafe_names.js "C:\\work\\$module_folder"
  # What the control wrote, as the peers read it: a name the code page holds in its bytes
  # with the flag clear, any other name and the Unicode password as UTF-8, every file there.
  unicode_folder="$module_work/uni-日本"
  check "Python's zipfile reads the names as stored" python3 -c '
import sys, zipfile
folder = sys.argv[1]
def text(info):  # zipfile reads unflagged names as cp437; the control wrote Windows-1252
    return info.filename if info.flag_bits & 0x800 else info.filename.encode("cp437").decode("cp1252")
z = zipfile.ZipFile(folder + "/named.zip")
nihon, cafe = z.infolist()[0], z.infolist()[1]
assert nihon.filename == "日本.txt" and nihon.flag_bits & 0x800, nihon
assert z.read(nihon) == b"file 5"
assert not cafe.flag_bits & 0x800 and cafe.filename.encode("cp437") == "café.txt".encode("cp1252"), cafe
assert z.read("a.txt", pwd="密码".encode()) == b"file 0"
z = zipfile.ZipFile(folder + "/日本.zip")
names = sorted(text(i) for i in z.infolist())
expected = sorted("in/" + n for n in ["a.txt", "b日.txt", "c.txt", "d.txt", "café.txt", "日本.txt", "Ж€ 😀.txt"])
assert names == expected, names
assert z.testzip() is None
z = zipfile.ZipFile(folder + "/again.zip")
names = {text(i): i for i in z.infolist()}
assert sorted(names) == sorted(["日本.txt", "sub/üß.txt", "Ж.txt"]), list(names)
for name, info in names.items():
    assert z.read(info) == ("from python: " + name).encode(), name
' "$unicode_folder"
  check "7zz t 日本.zip" 7zz t "$unicode_folder/日本.zip"
  check "7zz lists Python's names written again" bash -c \
    "7zz l -ba -slt '$unicode_folder/again.zip' | grep -qx 'Path = 日本.txt'"
  check "7zz takes the Unicode password" 7zz t -p密码 "$unicode_folder/named.zip"

  run_script unicode_features.js "C:\\work\\$module_folder"
  # The later members' archives as the peers read them: names, content, the AES password.
  features_folder="$module_work/feat-日本"
  check "Python's zipfile reads the later members' archives" python3 -c '
import sys, zipfile
folder = sys.argv[1]
tree = ["Жtree/日本.txt", "Жtree/über-日本/€ 😀.txt", "Жtree/über-日本/plain.txt"]
content = {name: b"content %d" % i for i, name in enumerate(tree)}
for archive, method, names in (("stored", 0, tree), ("deflate", 8, tree),
                               ("grown", 8, [tree[0], tree[2]]),
                               ("stored-aes256", 99, tree), ("deflate-aes256", 99, tree)):
    z = zipfile.ZipFile(folder + "/" + archive + "-日本.zip")
    assert sorted(z.namelist()) == sorted(names), (archive, z.namelist())
    for info in z.infolist():
        assert info.compress_type == method, (archive, info)
        if method != 99:
            assert z.read(info) == content[info.filename], (archive, info)
' "$features_folder"
  for archive in stored-aes256 deflate-aes256; do
    check "7zz takes the Unicode AES password of $archive" bash -c \
      "7zz t -p密码€ '$features_folder/$archive-日本.zip' && ! 7zz t -p密码 '$features_folder/$archive-日本.zip'"
  done
  check "7zz tests the self-extractor made into a Unicode folder" 7zz t "$features_folder/sfx-密/日本.exe"
  check "the VBScript example" bash -c \
    "$host_wine '$system\\cscript.exe' //nologo list_archive.vbs 'C:\\work\\$module_folder\\peer' 'C:\\work\\$module_folder\\example.zip' | tr -d '\r' | grep -qx 'Error 32004: File not found in ZIP.'"
  check "the JScript example" bash -c \
    "$host_wine '$system\\cscript.exe' //nologo list_archive.js 'C:\\work\\$module_folder\\example.zip' | tr -d '\r' | grep -q 'p/q.txt'"

  # The About box under a virtual display: dialog 1 appears with its caption, modal (the
  # script waits), and its default button, Close, ends it.
  echo "== $arch-bit: the About box under Xvfb"
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 800x600x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  DISPLAY=$display cscript about_box.vbs > about.out 2>&1 &
  about_pid=$!
  about_window=""
  for _ in $(seq 1 100); do
    about_window=$(DISPLAY=$display xdotool search --name '^About Kolvane Control$' 2>/dev/null | head -n 1 || true)
    [ -n "$about_window" ] && break
    sleep 0.2
  done
  check "the About box appears with its caption" test -n "$about_window"
  check "the About box is modal" kill -0 "$about_pid"
  [ -n "$about_window" ] && DISPLAY=$display xdotool key --window "$about_window" Return
  for _ in $(seq 1 50); do kill -0 "$about_pid" 2>/dev/null || break; sleep 0.2; done
  check "Close ends it and AboutBox returns" bash -c "! kill -0 $about_pid 2>/dev/null && tr -d '\r' < about.out | grep -qx 'RESULT ok'"
  kill "$about_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true

  # The containers' tests make windows (a property page, the system's property frame, Wine's
  # AtlAxWin): under a virtual display none of them may be skipped.
  echo "== $arch-bit: the C++ host program (events, persistence, type library, drawing, containers)"
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 800x600x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  if DISPLAY=$display wine "$build/test_com_host.exe" --gtest_brief=1 > com_host.out 2>&1 &&
     ! grep -q '^\[  SKIPPED \]' com_host.out; then
    grep -E '^ +(yes|NO) |memory growth' com_host.out || true
    echo "ok: test_com_host"
  else
    tail -n 40 com_host.out
    echo "FAILED: $arch-bit: test_com_host"; failures=$((failures + 1))
  fi
  kill "$xvfb_pid" 2>/dev/null || true

  # What the module wrote, as the peers read it.
  check "unzip -t made.zip" unzip -t -P secret made.zip
  check "7zz t made.zip" 7zz t -psecret made.zip
  check "Python's zipfile reads made.zip" python3 -c '
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
z.setpassword(b"secret")
assert z.testzip() is None
assert z.read("a.txt") == b"a" * 6000
assert z.read("e.txt") == b"encrypted content\n"
assert z.comment == b"archive comment"
' made.zip
  check "unzip -t script.zip" unzip -t script.zip
  # The archive's offsets stay relative to its own start behind the stub: unzip warns about
  # the bytes in front (status 1) and tests every entry.
  check "unzip -t of the self-extracting program" bash -c \
    'unzip -t -P secret made.exe | grep -q "No errors detected"'
  check "7zz t of the self-extracting program" 7zz t -psecret made.exe
  # The program MakeSFX wrote is run through the stub's dialogs below (made-by-module).
  check "the peer's archive extracted as it is" cmp peer/p/q.txt peer-out/p/q.txt
done

# Unregistering either module leaves the other architecture's registered and working (the
# ProgID, the type library's key and the interface keys serve both); the last one to go takes
# everything with it.
unregister_module() {
  select_architecture "$1"
  cd "$module_work"
  echo "== $arch-bit: unregistration"
  check "regsvr32 /u" regsvr32 /s /u KOLVANE.OCX
  check "no class left" bash -c "! $host_wine reg query 'HKCR\CLSID\\$clsid' $view"
  check "no property page class left" bash -c "! $host_wine reg query 'HKCR\CLSID\\$page_clsid' $view"
  check "no type library left for $arch-bit" bash -c \
    "! $host_wine reg query 'HKCR\TypeLib\\$libid\1.0\409\win$arch' $view"
  check "CreateObject fails with 429 once unregistered" created 429
}
expect_registered_alone() {
  select_architecture "$1"
  echo "== the $arch-bit module, registered alone"
  expect_value 'HKCR\KOLVANE.KolvaneCtrl.1\CLSID' '' "REG_SZ    $clsid"
  expect_value "HKCR\CLSID\\$clsid\InprocServer32" '' "REG_SZ    $module_path"
  expect_value "HKCR\TypeLib\\$libid\1.0\409\win$arch" '' "REG_SZ    $module_path"
  expect_value "HKCR\Interface\\$diid" '' 'REG_SZ    _DKolvane'
  check "CreateObject still works" created 0
}
unregister_module 32
expect_registered_alone 64
select_architecture 32
(cd "$module_work" && check "regsvr32 again" regsvr32 /s KOLVANE.OCX)
unregister_module 64
expect_registered_alone 32
unregister_module 32
check "no ProgID left" bash -c "! wine reg query 'HKCR\KOLVANE.KolvaneCtrl.1'"
check "no type library left" bash -c "! wine reg query 'HKCR\TypeLib\\$libid'"
for view in /reg:64 /reg:32; do
  check "no interface left ($view)" bash -c "! wine reg query 'HKCR\Interface\\$diid' $view"
done

# ---- The self-extractor stub's dialogs, driven under Xvfb (about a minute each) ----
part "the stub's dialogs"
for architecture in 64 32; do
  select_architecture "$architecture"
  echo "== $arch-bit: the Windows stub's dialogs"
  if ! "$root/tests/sfx_windows/run.sh" "$build" "$work/stub$arch" "$module_work/made.exe" \
       "$module_work/data"; then
    echo "FAILED: $arch-bit: the Windows stub's dialogs"
    failures=$((failures + 1))
  fi
done

part "done"
if [ "$failures" -ne 0 ]; then
  echo "windows tests: $failures failed"
  exit 1
fi
echo "windows tests passed"
