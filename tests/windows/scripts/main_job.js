// The JScript side: the control's errors as e.number and e.description, and a name outside
// ASCII (in the ANSI code page) stored, listed and extracted. Argument: the working folder.
// Last line "RESULT ok" or "RESULT failed n".
var work = WScript.Arguments(0);
var failures = 0;
function check(condition, what) {
  if (!condition) {
    WScript.Echo("FAIL " + what);
    failures++;
  }
}
var fso = new ActiveXObject("Scripting.FileSystemObject");
var k = new ActiveXObject("KOLVANE.KolvaneCtrl.1");

try {
  k.FileCount();
  check(false, "FileCount on a new control raises");
} catch (e) {
  check(e.number == -2146796288, "e.number " + e.number);
  check(e.description == "ZIP not open", "e.description " + e.description);
}
try {
  k.OpenZip(work + "\\missing.zip");
  check(false, "OpenZip of a missing file raises");
} catch (e) {
  check((e.number & 0xFFFF) == 53, "e.number & 0xFFFF " + (e.number & 0xFFFF));
  check(e.description == "Couldn't open ZIP", "e.description " + e.description);
}

var name = "caf\u00e9 \u00fcber.txt";
var file = fso.CreateTextFile(work + "\\data\\" + name, true);
file.Write("unicode name");
file.Close();
k.BasePath = work + "\\data";
k.PreservePaths = false;
check(k.CreateZip(work + "\\script.zip", "") == 0, "CreateZip");
check(k.AddFile(name, "") == 0, "AddFile");
k.Close();
k.OpenZip(work + "\\script.zip");
check(k.FileCount() == 1, "FileCount");
check(k.Filename(0) == name, "Filename " + k.Filename(0));
check(k.FileSize(0) == 12, "FileSize");
check(k.IsCrypted(0) === false, "IsCrypted is a boolean false");
k.BasePath = work + "\\js-out";
check(k.ExtractFile(name) == 0, "ExtractFile");
check(fso.FileExists(work + "\\js-out\\" + name), "extracted under the same name");
k.Close();
WScript.Echo(failures == 0 ? "RESULT ok" : "RESULT failed " + failures);
