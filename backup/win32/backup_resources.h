// Resource and control ids of Drovek.exe.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC -1
#endif

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_DROVEK_DIALOG 102
#define IDR_MAINFRAME 128
#define IDD_CHECKSTORAGE_DIALOG 130

#define IDC_EVENT_LIST 1000
#define IDC_DISK_BUTTON 1001
#define IDC_START_BUTTON 1002
#define IDC_STOP_BUTTON 1003
#define IDC_ALL_CHECK 1004
#define IDC_TOTAL_PROGRESS 1005
#define IDC_TOTAL_PERCENT 1007
#define IDC_PREVIEW 1010
#define IDC_TARGET_EDIT 1011
#define IDC_BROWSE_BUTTON 1012
#define IDC_SOURCE_EDIT 1013
#define IDC_PREVIEW_SLIDER 1014
#define IDC_EVENT_PROGRESS 1015
#define IDC_EVENT_PERCENT 1016
#define IDC_SELECT_FILE 1017
#define IDC_CHECK_PROGRESS 1019
#define IDC_CHECK_PERCENT 1020
#define IDC_PAGE_EDIT 1022
#define IDC_GO_PAGE 1023
#define IDC_PAGE_COUNT 1024
#define IDC_PAGE_PRE 1025
#define IDC_PAGE_NEXT 1026
#define IDC_CALENDAR 1028
#define IDC_HOUR_GRID 1031
#define IDC_CHECK_MESSAGE 1033
#define IDC_STATIC_SRC 1034
#define IDC_STATIC_TAR 1035
#define IDC_STATIC_EVENT_P 1036
#define IDC_STATIC_TOTAL 1037
#define IDC_ABOUT_LINE1 1040
#define IDC_ABOUT_LINE2 1041

// Messages of the main dialog to itself.
#define WM_BACKUP_CLOSED (WM_USER + 1)        // to the player's window
#define WM_BACKUP_DONE (WM_APP + 1)           // the worker has ended (its result is kept by the dialog)
#define WM_BACKUP_PROGRESS (WM_APP + 2)       // wParam total percent, lParam event percent
#define WM_BACKUP_ASK_OVERWRITE (WM_APP + 3)  // lParam const std::string* path; returns IDYES / IDNO

// The disk dialog (the player's shared dialog on this program's template).
#define IDD_DISK_DIALOG 129
#define IDC_DISK_LIST 1009
