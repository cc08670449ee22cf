// Lists an archive through the registered KOLVANE.OCX and reports the control's errors.
// Run: cscript //nologo list_archive.js C:\some\archive.zip
var k = new ActiveXObject("KOLVANE.KolvaneCtrl.1");
try {
  k.OpenZip(WScript.Arguments(0));
  for (var i = 0; i < k.FileCount(); i++)
    WScript.Echo(k.FileSize(i) + "\t" + k.FileSizeZ(i) + "\t" + k.Filename(i) +
                 (k.IsCrypted(i) ? "\t(encrypted)" : ""));
  k.Close();
} catch (e) {
  // e.number is 0x800A0000 + the number: -2146828235 (53) for "Couldn't open ZIP".
  WScript.Echo("Error " + (e.number & 0xFFFF) + ": " + e.description);
}
