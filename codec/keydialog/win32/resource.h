#pragma once
// Dialog templates and control ids of the password dialogs.

#define IDD_CRYPTION_DIALOG 101
#define IDD_DECRYPTION_DLG 102

#define IDC_EDIT_PASSWORD 1000
#define IDC_EDIT_CONFIRM 1001
#define IDC_CHECK_SHOWPASSWORD 1002
#define IDC_CONFIRM_PASSWORD 1003
#define IDC_ENTER_PASSWORD 1004
#define IDC_ENCRYPTION_NOTE 1006
#define IDC_NOTE_FRAME 1007
