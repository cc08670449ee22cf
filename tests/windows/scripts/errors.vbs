' Every automation error a script can meet, by number and description, and the standard
' dispatch errors. Argument: the working folder. Last line "RESULT ok" or "RESULT failed n".
Option Explicit
Dim work, k, failures, wrongSeen, otherSeen, i
work = WScript.Arguments(0)
failures = 0

Sub Check(condition, what)
  If Not condition Then
    WScript.Echo "FAIL " & what
    failures = failures + 1
  End If
End Sub

Sub Expect(number, description, what)
  Check Err.Number = number, what & ": number " & Err.Number
  Check Err.Description = description, what & ": description """ & Err.Description & """"
  If number = 53 Or number = 57 Or number >= 32000 Then
    Check Err.Source = "KOLVANE", what & ": source " & Err.Source
  End If
  Err.Clear
End Sub

Set k = CreateObject("KOLVANE.KolvaneCtrl.1")
On Error Resume Next

k.FileCount
Expect 32000, "ZIP not open", "FileCount on a new control"
k.AddFile "x.txt", ""
Expect 32000, "ZIP not open", "AddFile on a new control"
k.CreateZip work & "\new.zip", ""
k.FileCount
Expect 32000, "ZIP not open", "FileCount while creating"
k.Close
k.OpenZip work & "\missing.zip"
Expect 53, "Couldn't open ZIP", "OpenZip of a missing file"
k.OpenZip work & "\data\a.txt"
Expect 53, "Couldn't open ZIP", "OpenZip of a file that is no archive"
k.CreateZip work & "\no\such\folder\x.zip", ""
Expect 53, "Couldn't open ZIP", "CreateZip in a missing folder"

k.OpenZip work & "\secret.zip"
k.TestFile "absent.txt"
Expect 32004, "File not found in ZIP.", "TestFile of a missing name"
k.Password = ""
k.TestFile "s.txt"
Expect 32002, "No password!", "TestFile without a password"
k.ExtractToMemory "s.txt"
Expect 32002, "No password!", "ExtractToMemory without a password"
' A wrong password fails the check byte 255 times in 256: of ten, some must.
wrongSeen = 0
otherSeen = 0
For i = 0 To 9
  k.Password = "wrong" & i
  k.TestFile "s.txt"
  If Err.Number = 32001 And Err.Description = "Wrong password!" Then
    wrongSeen = wrongSeen + 1
  ElseIf Err.Number <> 0 Then
    otherSeen = otherSeen + 1
  End If
  Err.Clear
Next
Check wrongSeen > 0 And otherSeen = 0, "Wrong password! seen " & wrongSeen & ", others " & otherSeen
k.Password = "right"
Check k.TestFile("s.txt") = 0, "TestFile with the right password"
Expect 0, "", "no error with the right password"

' The destination of an extraction is a folder already: the output file cannot be made.
k.BasePath = work & "\blocked"
k.ExtractFile "s.txt"
Check Err.Number = 32005, "ExtractFile onto a folder: number " & Err.Number
Check Left(Err.Description, 32) = "Couldn't open output file!(error", _
  "ExtractFile onto a folder: description " & Err.Description
Err.Clear
k.Close

' The standard dispatch errors.
k.NoSuchMember
Expect 438, "Object doesn't support this property or method", "an unknown member"
k.OpenZip
Check Err.Number = 450, "a missing argument: " & Err.Number
Err.Clear
k.CompressionLevel = "many"
Check Err.Number = 13, "a type mismatch: " & Err.Number
Err.Clear
k.Close
Check Err.Number = 0, "Close raises nothing"

If failures = 0 Then
  WScript.Echo "RESULT ok"
Else
  WScript.Echo "RESULT failed " & failures
End If
