' Shows the About box and reports when it has been closed. Last line "RESULT ok".
Set k = CreateObject("KOLVANE.KolvaneCtrl.1")
k.AboutBox
WScript.Echo "RESULT ok"
