// Extraction of names that Windows cannot create as written, and the system's error numbers
// in "Couldn't open output file!(error N: words)". Argument: the working folder, which holds
// unsafe.zip (written with Python's zipfile) and the folder blocked. Last line "RESULT ok" or
// "RESULT failed n".
var work = WScript.Arguments(0);
var failures = 0;
function check(condition, what) {
  if (!condition) {
    WScript.Echo("FAIL " + what);
    failures++;
  }
}
function raised(call) {
  try {
    call();
  } catch (e) {
    return e;
  }
  return null;
}
var fso = new ActiveXObject("Scripting.FileSystemObject");
var k = new ActiveXObject("KOLVANE.KolvaneCtrl.1");
var out = work + "\\unsafe-out";
k.OpenZip(work + "\\unsafe.zip");
k.BasePath = out;
k.PreservePaths = true;
// The walk refuses each unsafe name, goes on to the end and then raises the first refusal.
var e = raised(function () { k.ExtractFile("*"); });
check(e != null && (e.number & 0xFFFF) == 32005, "ExtractFile * raises 32005: " + (e && e.number));
check(e != null && e.description.indexOf("Couldn't open output file!(the name is one that Windows keeps for a device: CON)") == 0,
      "the first refusal with its reason: " + (e && e.description));
check(fso.FileExists(out + "\\first.txt") && fso.FileExists(out + "\\last.txt"),
      "the safe names before and after are extracted");
check(fso.GetFolder(out).Files.Count == 2, "nothing else is made: " + fso.GetFolder(out).Files.Count);
var cases = [["aux.txt", "device"], ["sub/NUL.txt", "device"], ["COM0", "device"],
             ["lpt\u00b9.log", "device"], ["Com\u00b3 .txt", "device"], ["q?.txt", "character"],
             ["dot.", "dot or a space"], ["space ", "dot or a space"], ["name:stream", "':'"]];
for (var i = 0; i < cases.length; i++) {
  e = raised(function () { k.ExtractFile(cases[i][0]); });
  check(e != null && (e.number & 0xFFFF) == 32005 && e.description.indexOf(cases[i][1]) >= 0 &&
        e.description.indexOf(cases[i][0] + ")") > 0,
        cases[i][0] + ": " + (e && e.description));
}
check(!fso.FolderExists(out + "\\sub"), "no folder made for a refused name");

// A folder in the way and a missing drive give the system's numbers and words.
k.BasePath = work + "\\blocked";
k.PreservePaths = false;
fso.CreateFolder(work + "\\blocked\\first.txt");
e = raised(function () { k.ExtractFile("first.txt"); });
check(e != null && (e.number & 0xFFFF) == 32005, "a folder in the way: " + (e && e.number));
check(e != null && /^Couldn't open output file!\(error 5: .+\)$/.test(e.description),
      "a folder in the way: " + (e && e.description));
var drive = "Q:";
while (fso.DriveExists(drive) && drive != "A:") drive = String.fromCharCode(drive.charCodeAt(0) - 1) + ":";
k.BasePath = drive + "\\nowhere\\";
e = raised(function () { k.ExtractFile("first.txt"); });
check(e != null && /^Couldn't open output file!\(error [23]: .+\)$/.test(e.description),
      "a missing drive: " + (e && e.description));
k.Close();
WScript.Echo(failures == 0 ? "RESULT ok" : "RESULT failed " + failures);
