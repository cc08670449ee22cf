// Identifiers of the Windows stub's dialogs and their controls, shared by the resource
// script and the code.
#pragma once

#define IDD_MAIN 103
#define IDD_PASSWORD 130
#define IDD_REPLACE 140

#define IDC_FOLDER 1000
#define IDC_BROWSE 1001
#define IDC_ENTRY_NAME 1003
#define IDC_PASSWORD 1004
#define IDC_ENTRY_PERCENT 1006
#define IDC_REPLACE_QUESTION 1007
#define IDC_YES_TO_ALL 1008
#define IDC_NO_TO_ALL 1009

#define IDC_STATIC_LABEL (-1)
