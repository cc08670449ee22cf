// Names, comments, passwords and paths outside the ANSI code page, through the control:
// nothing is dropped or changed on the way between the script's UTF-16 and the files.
// Argument: the working folder. The shell checks the archives written with peers afterwards.
// Last line "RESULT ok" or "RESULT failed n".
var work = WScript.Arguments(0);
var failures = 0;
function check(condition, what) {
  if (!condition) {
    WScript.Echo("FAIL " + what);
    failures++;
  }
}
function raises(what, call) {
  try {
    call();
  } catch (e) {
    return e;
  }
  check(false, what + " raises");
  return null;
}
var fso = new ActiveXObject("Scripting.FileSystemObject");
function write(path, text) {
  var file = fso.CreateTextFile(path, true);
  file.Write(text);
  file.Close();
}
function names(k) {
  var list = [];
  for (var i = 0; i < k.FileCount(); i++) list.push(k.Filename(i));
  return list.sort().join("|");
}
var k = new ActiveXObject("KOLVANE.KolvaneCtrl.1");
var nihon = "\u65e5\u672c";
var folder = work + "\\uni-" + nihon;  // a path outside the code page too
if (!fso.FolderExists(folder)) fso.CreateFolder(folder);
if (!fso.FolderExists(folder + "\\in")) fso.CreateFolder(folder + "\\in");
var files = ["a.txt", "b\u65e5.txt", "c.txt", "d.txt", "caf\u00e9.txt", nihon + ".txt",
             "\u0416\u20ac \ud83d\ude00.txt"];
for (var i = 0; i < files.length; i++) write(folder + "\\in\\" + files[i], "file " + i);

// A folder of such names, a file by such a name, "*", an archive by such a name.
k.BasePath = folder;
k.PreservePaths = true;
k.ProcessSubfolders = true;
check(k.CreateZip(folder + "\\" + nihon + ".zip", nihon + " archive") == 0, "CreateZip of a Unicode path");
check(k.AddFile("in", "") == 0, "AddFile of the folder");
k.Close();
k.OpenZip(folder + "\\" + nihon + ".zip");
var expected = [];
for (var i = 0; i < files.length; i++) expected.push("in/" + files[i]);
check(names(k) == expected.sort().join("|"), "every file of the folder: " + names(k));
check(k.GlobalComment() == nihon + " archive", "GlobalComment " + k.GlobalComment());
check(k.TestFile("in/" + nihon + ".txt") == 0, "TestFile of a Unicode name");
k.Close();

k.BasePath = folder + "\\in";
k.PreservePaths = false;
k.ProcessSubfolders = false;
check(k.CreateZip(folder + "\\star.zip", "") == 0, "CreateZip star.zip");
check(k.AddFile("*", "") == 0, "AddFile *");
k.Close();
k.OpenZip(folder + "\\star.zip");
check(names(k) == files.slice(0).sort().join("|"), "AddFile * stores every file: " + names(k));
k.Close();

check(k.CreateZip(folder + "\\named.zip", "") == 0, "CreateZip named.zip");
check(k.AddFile(nihon + ".txt", nihon + " comment") == 0, "AddFile by a Unicode name");
check(k.AddFile("caf\u00e9.txt", "cr\u00e8me") == 0, "AddFile by a code page name");
k.Password = "\u5bc6\u7801";
check(k.AddFile("a.txt", "") == 0, "AddFile with a Unicode password");
k.Password = "";
k.Close();
k.OpenZip(folder + "\\named.zip");
check(k.Filename(0) == nihon + ".txt" && k.FileComment(0) == nihon + " comment", "Unicode name and comment");
check(k.Filename(1) == "caf\u00e9.txt" && k.FileComment(1) == "cr\u00e8me", "code page name and comment");
k.Password = "??";
var e = raises("a password of two question marks", function () { k.TestFile("a.txt"); });
k.Password = "\u5bc6\u7801";
check(k.TestFile("a.txt") == 0, "TestFile with the Unicode password");
k.Close();

// A password holding a NUL is refused and the old one stays.
e = raises("a password holding a NUL", function () { k.Password = "ab\u0000cd"; });
check(e != null && (e.number & 0xFFFF) == 380, "NUL password error " + (e && e.number));
check(k.Password == "\u5bc6\u7801", "the password stays " + k.Password);
k.Password = "";

// The archive that Python's zipfile wrote (UTF-8 names, flag bit 11).
k.OpenZip(work + "\\python.zip");
check(names(k) == ["sub/\u00fc\u00df.txt", nihon + ".txt", "\u0416.txt"].sort().join("|"), "Python's names: " + names(k));
check(k.TestFile(nihon + ".txt") == 0, "TestFile of Python's UTF-8 name");
k.BasePath = folder + "\\python-out";
k.PreservePaths = true;
check(k.ExtractFile("*") == 0, "ExtractFile * of Python's archive");
check(fso.FileExists(folder + "\\python-out\\" + nihon + ".txt"), "extracted under the exact name");
check(fso.FileExists(folder + "\\python-out\\sub\\\u00fc\u00df.txt"), "extracted into sub");
k.Close();
// ...and written again by the control, every file with its name.
k.BasePath = folder + "\\python-out";
k.ProcessSubfolders = true;
check(k.CreateZip(folder + "\\again.zip", "") == 0, "CreateZip again.zip");
check(k.AddFile("*", "") == 0, "AddFile * of the extracted files");
k.Close();

// Two controls on one archive: the one that did not write keeps answering from the archive
// it opened until it opens it again.
var a = new ActiveXObject("KOLVANE.KolvaneCtrl.1");
var b = new ActiveXObject("KOLVANE.KolvaneCtrl.1");
a.BasePath = folder + "\\in";
a.PreservePaths = false;
a.CreateZip(folder + "\\two.zip", "");
a.AddFile("a.txt", "");
a.Close();
a.OpenZip(folder + "\\two.zip");
check(a.FileCount() == 1, "A: one entry");
b.BasePath = folder + "\\in";
b.PreservePaths = false;
b.OpenZip(folder + "\\two.zip");
check(b.AddFile("c.txt", "") == 0, "B adds a file");
b.Close();
check(a.FileCount() == 1, "A still sees one entry: " + a.FileCount());
check(a.Filename(0) == "a.txt", "A's Filename(0): " + a.Filename(0));
check(a.FileSize(0) == 6, "A's FileSize(0): " + a.FileSize(0));
check(a.TestFile("a.txt") == 0, "A's TestFile");
a.Close();
a.OpenZip(folder + "\\two.zip");
check(a.FileCount() == 2, "A opened again sees two: " + a.FileCount());
a.Close();

// A name and comment kept in CP932 beside their UTF-8 blocks: the blocks' text, exactly, for
// every call; a block that no longer matches its name is not used.
var nihongo = nihon + "\u8a9e.txt";
k.OpenZip(work + "\\unicode_fields.zip");
check(k.Filename(0) == nihongo, "Filename of the block's name: " + k.Filename(0));
check(k.FileComment(0) == "\u30b3\u30e1\u30f3\u30c8", "FileComment of the block's comment: " + k.FileComment(0));
check(k.Filename(1) == "old.txt", "Filename where the block does not match: " + k.Filename(1));
check(k.TestFile(nihongo) == 0, "TestFile by the block's name");
k.BasePath = folder + "\\fields";
k.PreservePaths = true;
check(k.ExtractFile(nihongo) == 0, "ExtractFile by the block's name");
check(fso.FileExists(folder + "\\fields\\" + nihongo), "the file has the block's name");
k.Close();

// A path holding a NUL and an archive comment the end record cannot hold are refused, and
// no file is made.
e = raises("a path holding a NUL", function () { k.CreateZip(folder + "\\nul1.zip\u0000.txt", ""); });
check(e != null && (e.number & 0xFFFF) == 53, "NUL path error " + (e && e.number));
check(!fso.FileExists(folder + "\\nul1.zip"), "no nul1.zip made");
var longText = "x";
while (longText.length < 70000) longText += longText;
e = raises("a comment over 65535 bytes", function () { k.CreateZip(folder + "\\long.zip", longText); });
check(e != null && (e.number & 0xFFFF) == 32005 && e.description.indexOf("comment") >= 0,
      "long comment error " + (e && e.number) + " " + (e && e.description));
check(!fso.FileExists(folder + "\\long.zip"), "no long.zip made");

WScript.Echo(failures == 0 ? "RESULT ok" : "RESULT failed " + failures);
