// The later members with names, folders and passwords outside the ANSI code page: each
// compression method (or its clear refusal), AES with such a password, GrowInPlace,
// RemoveFile, TestFile, ExtractFile into such a BasePath and MakeSFX into such a folder.
// Argument: the working folder. The shell reads the archives back with peers afterwards.
// Last line "RESULT ok" or "RESULT failed n".
var work = WScript.Arguments(0);
var failures = 0;
function check(condition, what) {
  if (!condition) {
    WScript.Echo("FAIL " + what);
    failures++;
  }
}
function attempt(what, call) {
  try {
    return call();
  } catch (e) {
    check(false, what + " raised " + (e.number & 0xFFFF) + " " + e.description);
    return null;
  }
}
var fso = new ActiveXObject("Scripting.FileSystemObject");
function makeFolder(path) { if (!fso.FolderExists(path)) fso.CreateFolder(path); }
function write(path, text) {
  var file = fso.CreateTextFile(path, true);
  file.Write(text);
  file.Close();
}
function read(path) {
  if (!fso.FileExists(path)) return "(missing " + path + ")";
  var file = fso.OpenTextFile(path, 1);
  var text = file.AtEndOfStream ? "" : file.ReadAll();
  file.Close();
  return text;
}
// The entries' names, as one text in the archive's order.
function names(k) {
  var list = [];
  for (var i = 0; i < k.FileCount(); i++) list.push(k.Filename(i));
  return list.join("|");
}
// Whether the archive holds exactly the tree's files of `list`, in any order (Wine's string
// comparison follows the locale, so a sort would not show the same order for the same names).
function holds(k, list) {
  if (k.FileCount() != list.length) return false;
  for (var i = 0; i < list.length; i++) {
    var found = false;
    for (var j = 0; j < k.FileCount(); j++) found = found || k.Filename(j) == tree + "/" + list[i];
    if (!found) return false;
  }
  return true;
}
var nihon = "\u65e5\u672c";
var folder = work + "\\feat-" + nihon;
var tree = "\u0416tree", sub = "\u00fcber-" + nihon;
var files = [nihon + ".txt", sub + "/\u20ac \ud83d\ude00.txt", sub + "/plain.txt"];
makeFolder(folder);
makeFolder(folder + "\\" + tree);
makeFolder(folder + "\\" + tree + "\\" + sub);
// ANSI text files: their content stays within the code page.
for (var i = 0; i < files.length; i++)
  write(folder + "\\" + tree + "\\" + files[i].replace("/", "\\"), "content " + i);

var k = new ActiveXObject("KOLVANE.KolvaneCtrl.1");
k.PreservePaths = true;
k.ProcessSubfolders = true;
// Every method the property offers: written with every file, or refused before anything is
// written with a text that says the build lacks it. AES-256 with the second method taken.
var methods = [[0, "stored"], [8, "deflate"], [12, "bzip2"], [14, "lzma"], [93, "zstd"], [95, "xz"]];
for (var m = 0; m < methods.length; m++) {
  var method = methods[m][0];
  var refused = null;
  try {
    k.CompressionMethod = method;
  } catch (e) {
    refused = e;
  }
  if (refused != null) {
    check((refused.number & 0xFFFF) == 380 && refused.description.indexOf("not in this build") >= 0,
          "method " + method + " refused unclearly: " + (refused.number & 0xFFFF) + " " + refused.description);
    continue;
  }
  for (var encryption = 0; encryption <= 3; encryption += 3) {
    var label = methods[m][1] + (encryption ? "-aes256" : "");
    k.EncryptionMethod = encryption;
    k.Password = encryption ? "\u5bc6\u7801\u20ac" : "";
    k.BasePath = folder;
    var zip = folder + "\\" + label + "-" + nihon + ".zip";
    check(attempt("CreateZip " + label, function () { return k.CreateZip(zip, nihon); }) == 0, "CreateZip " + label);
    check(attempt("AddFile " + label, function () { return k.AddFile(tree, ""); }) == 0, "AddFile of the tree " + label);
    k.Close();
    k.OpenZip(zip);
    check(holds(k, files), label + " names: " + escape(names(k)));
    for (var i = 0; i < k.FileCount(); i++) check(k.IsCrypted(i) == (encryption != 0), label + " IsCrypted " + i);
    check(attempt("TestFile " + label, function () { return k.TestFile(tree + "/" + nihon + ".txt"); }) == 0, "TestFile " + label);
    var out = folder + "\\out-" + label + "-\u5bc6";
    k.BasePath = out;
    check(attempt("ExtractFile " + label, function () { return k.ExtractFile("*"); }) == 0, "ExtractFile " + label);
    for (var i = 0; i < files.length; i++) {
      var path = out + "\\" + tree + "\\" + files[i].replace("/", "\\");
      check(read(path) == "content " + i, label + " extracted " + escape(files[i]));
    }
    k.Close();
  }
}
k.CompressionMethod = 8;
k.EncryptionMethod = 0;
k.Password = "";

// GrowInPlace: the tree added to an archive of one file, in place; then an entry of it
// removed by its name.
k.BasePath = folder;
k.GrowInPlace = true;
var grown = folder + "\\grown-" + nihon + ".zip";
k.CreateZip(grown, "");
check(k.AddFile(tree + "\\" + sub + "\\plain.txt", "") == 0, "AddFile of one file");
k.Close();
k.OpenZip(grown);
check(attempt("AddFile in place", function () { return k.AddFile(tree + "\\" + nihon + ".txt", ""); }) == 0, "AddFile in place");
check(attempt("AddFile in place", function () { return k.AddFile(tree + "\\" + sub + "\\\u20ac \ud83d\ude00.txt", ""); }) == 0, "AddFile in place");
k.Close();
k.GrowInPlace = false;
k.OpenZip(grown);
check(holds(k, files), "grown names: " + escape(names(k)));
check(attempt("RemoveFile", function () { return k.RemoveFile(tree + "/" + sub + "/\u20ac \ud83d\ude00.txt"); }) == 0, "RemoveFile of a Unicode name");
k.Close();
k.OpenZip(grown);
check(holds(k, [files[0], files[2]]), "names after RemoveFile: " + escape(names(k)));
k.Close();

// MakeSFX into a folder outside the code page, of an archive there too.
var sfxFolder = folder + "\\sfx-\u5bc6";
makeFolder(sfxFolder);
var program = sfxFolder + "\\" + nihon + ".exe";
check(attempt("MakeSFX", function () { return k.MakeSFX(program, folder + "\\deflate-" + nihon + ".zip"); }) == 0, "MakeSFX");
check(fso.FileExists(program) && fso.GetFile(program).Size > fso.GetFile(folder + "\\deflate-" + nihon + ".zip").Size,
      "the program is there, holding the archive");
WScript.Echo(failures == 0 ? "RESULT ok" : "RESULT failed " + failures);
