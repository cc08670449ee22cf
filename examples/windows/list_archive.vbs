' Makes an archive of a folder, lists it and extracts it again, through the registered
' KOLVANE.OCX. Run: cscript //nologo list_archive.vbs C:\some\folder C:\some\archive.zip
Option Explicit
Dim k, i, folder, archive
folder = WScript.Arguments(0)
archive = WScript.Arguments(1)

Set k = CreateObject("KOLVANE.KolvaneCtrl.1")
k.BasePath = folder            ' names are stored relative to it
k.CreateZip archive, "made by list_archive.vbs"
k.AddFile "*", ""              ' every file, with the subfolders (ProcessSubfolders)
k.Close

k.OpenZip archive
WScript.Echo "Size" & vbTab & "Packed" & vbTab & "Date" & vbTab & vbTab & vbTab & "Name"
For i = 0 To k.FileCount - 1
  WScript.Echo k.FileSize(i) & vbTab & k.FileSizeZ(i) & vbTab & k.FileDate(i) & vbTab & k.Filename(i)
Next
WScript.Echo k.FileCount & " entries; comment: " & k.GlobalComment

On Error Resume Next
k.TestFile "no such entry"
WScript.Echo "Error " & Err.Number & ": " & Err.Description   ' 32004: File not found in ZIP.
On Error GoTo 0

k.BasePath = folder & "\extracted"
k.ExtractFile "*"
k.Close
