' The main job through CreateObject: create an archive from files and a folder, list every
' entry-information member, test, extract, passwords, add to and remove from an existing
' archive, MakeSFX. Arguments: the working folder (with data\ in it). Each check prints
' "FAIL ..." when it does not hold; the last line is "RESULT ok" or "RESULT failed n".
Option Explicit
Dim work, k, i, failures, r, fso
work = WScript.Arguments(0)
failures = 0
Set fso = CreateObject("Scripting.FileSystemObject")

Sub Check(condition, what)
  If Not condition Then
    WScript.Echo "FAIL " & what
    failures = failures + 1
  End If
End Sub

Set k = CreateObject("KOLVANE.KolvaneCtrl.1")
Check k.Password = "", "default Password"
Check k.ProcessSubfolders = True, "default ProcessSubfolders"
Check k.PreservePaths = True, "default PreservePaths"
Check k.BasePath = "", "default BasePath"
Check k.CompressionLevel = 6, "default CompressionLevel"
k.CompressionLevel = 12
Check k.CompressionLevel = 9, "CompressionLevel clamped to 9"
Dim here
here = CreateObject("WScript.Shell").CurrentDirectory
If Right(here, 1) <> "\" Then here = here & "\"
k.BasePath = "data"
Check k.BasePath = here & "data\", "a relative BasePath is taken below the current folder"
k.BasePath = work & "\data"
Check k.BasePath = work & "\data\", "BasePath gets its backslash"

' A new archive from a file and a folder, with comments.
Check k.CreateZip(work & "\made.zip", "archive comment") = 0, "CreateZip"
Check k.AddFile("a.txt", "first file") = 0, "AddFile of a file"
Check k.AddFile("docs", "") = 0, "AddFile of a folder"
Check k.Close() = 0, "Close"

Check k.OpenZip(work & "\made.zip") = 0, "OpenZip"
Check k.FileCount = 3, "FileCount " & k.FileCount
Check k.GlobalComment = "archive comment", "GlobalComment"
For i = 0 To k.FileCount - 1
  WScript.Echo "entry " & i & ": " & k.Filename(i) & " | " & k.FileSize(i) & " | " & _
    k.FileSizeZ(i) & " | " & Year(k.FileDate(i)) & " | " & k.FileAttribute(i) & " | " & _
    k.IsCrypted(i) & " | " & k.FileComment(i)
Next
Check k.Filename(0) = "a.txt", "first name " & k.Filename(0)
Check k.FileSize(0) = 6000, "first size " & k.FileSize(0)
Check k.FileSizeZ(0) < k.FileSize(0), "first entry is compressed"
Check k.FileComment(0) = "first file", "entry comment"
Check k.Filename(1) = "docs/b.txt", "second name " & k.Filename(1)
Check k.Filename(2) = "docs/sub/c.txt", "third name " & k.Filename(2)
Check Year(k.FileDate(0)) = 2001 And Month(k.FileDate(0)) = 6 And Hour(k.FileDate(0)) = 14, _
  "FileDate of a.txt " & k.FileDate(0)
Check 1 = (k.FileAttribute(0) And 1), "read-only attribute stored"
Check k.IsCrypted(0) = False, "IsCrypted of a plain entry"
Check TypeName(k.IsCrypted(0)) = "Boolean", "IsCrypted is a Boolean"
Check TypeName(k.FileDate(0)) = "Date", "FileDate is a Date"
Check k.TestFile("a.txt") = 0, "TestFile"
Check k.TestFile("DOCS/B.TXT") = 0, "TestFile ignores case"

' Extraction below a new BasePath.
k.BasePath = work & "\out"
Check k.ExtractFile("*") = 0, "ExtractFile *"
Check fso.FileExists(work & "\out\docs\sub\c.txt"), "extracted docs\sub\c.txt"
Check fso.GetFile(work & "\out\a.txt").Size = 6000, "extracted size"
Check Year(fso.GetFile(work & "\out\a.txt").DateLastModified) = 2001, "extracted time"
k.Close

' Passwords: an encrypted entry joins the existing archive.
k.BasePath = work & "\data"
k.Password = "secret"
Check k.OpenZip(work & "\made.zip") = 0, "OpenZip before adding"
Check k.AddFile("e.txt", "") = 0, "AddFile with a password to an existing archive"
Check k.FileCount = 4, "FileCount after adding " & k.FileCount
Check k.Filename(3) = "e.txt", "added name"
Check k.IsCrypted(3) = True, "IsCrypted of the encrypted entry"
Check k.IsCrypted(0) = False, "earlier entries stay plain"
Check k.TestFile("e.txt") = 0, "TestFile with the right password"
k.Password = ""
Check k.TestFile("a.txt") = 0, "plain entries need no password"

' Removal rewrites the archive and reads it again.
Check k.RemoveFile("docs/b.txt") = 0, "RemoveFile"
Check k.FileCount = 3, "FileCount after removing"
Check k.Filename(1) = "docs/sub/c.txt", "names after removing " & k.Filename(1)
k.Close

' An argument with a drive is not joined to BasePath, and its stored name loses the drive.
k.BasePath = work & "\out"
Check k.CreateZip(work & "\absolute.zip", "") = 0, "CreateZip for a path with a drive"
Check k.AddFile(work & "\data\e.txt", "") = 0, "AddFile of a path with a drive"
k.Close
Check k.OpenZip(work & "\absolute.zip") = 0, "OpenZip of absolute.zip"
Check k.FileCount = 1, "one entry for the path with a drive"
Check k.Filename(0) = Replace(Mid(work, 4), "\", "/") & "/data/e.txt", _
  "the name without its drive: " & k.Filename(0)
k.Close

' A self-extracting program holds the stub and then the archive; the module reads it.
Check k.MakeSFX(work & "\made.exe", work & "\made.zip") = 0, "MakeSFX"
Check fso.GetFile(work & "\made.exe").Size > fso.GetFile(work & "\made.zip").Size + 10000, _
  "the program is bigger than the archive"
Check k.OpenZip(work & "\made.exe") = 0, "OpenZip of the program"
Check k.FileCount = 3, "FileCount of the program"
Check k.TestFile("a.txt") = 0, "TestFile in the program"
k.Close

' An archive that Info-ZIP zip made.
Check k.OpenZip(work & "\peer.zip") = 0, "OpenZip of the peer's archive"
Check k.FileCount = 2, "FileCount of the peer's archive"
k.BasePath = work & "\peer-out"
Check k.ExtractFile("*") = 0, "ExtractFile of the peer's archive"
Check fso.GetFile(work & "\peer-out\p\q.txt").Size = 3000, "peer's entry extracted"
k.Close

If failures = 0 Then
  WScript.Echo "RESULT ok"
Else
  WScript.Echo "RESULT failed " & failures
End If
