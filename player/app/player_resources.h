// Resource ids of the player program.
#pragma once

#define IDR_MAINFRAME 128

// The export progress window ("Output File").
#define IDD_PROGRESS_DIALOG 130
#define IDC_BUTTON_STOP_OUTPUT 1000
#define IDC_PROGRESS_OUTPUT 1001
#define IDC_STATIC_PERCENT 1002

// Source selection dialogs.
#define IDD_DISK_SELECT 131
#define IDC_DISK_LIST 1003
#define IDD_EVENT_SELECT 132
#define IDC_EVENT_LIST 1004
#define IDC_PREVIEW 1005
#define IDC_PAGE_EDIT 1018
#define IDC_PAGE_COUNT 1019
#define IDC_PAGE_PRE 1020
#define IDC_PAGE_NEXT 1022
#define IDC_GO_PAGE 1023
#define IDD_DATE_DIALOG 133
#define IDC_CALENDAR 1006
#define IDC_HOUR_GRID 1007
#define IDC_FOLDER_BUTTON 1008
#define IDC_FOLDER_PATH 1009
#define IDD_SELECT_DIALOG 136
#define IDC_HD_RADIO 1012
#define IDC_DVR_RADIO 1013
#define IDC_QDF_RADIO 1014
#define IDC_STATIC_FILETYPE 1024

// Exit and About.
#define IDD_EXIT_DIALOG 135
#define IDC_MINIMIZE_BUTTON 1011
#define IDD_ABOUTBOX 100
#define IDC_STATIC_VYL 1022
#define ID_APP_ABOUT 57664

// Popup menus of the skin's "export", "advance" and "language" buttons.
#define IDR_EXPORT_MENU 145
#define IDR_ADVANCE_MENU 146
#define IDR_LANGUAGE_MENU 147
#define ID_SNAPSHOT 101
#define ID_PRINT 102
#define ID_OUTPUT 103
#define ID_BACKUP 104
#define ID_ENHANCER 32773
#define ID_LANGUAGE_ENGLISH 32774
#define ID_LANGUAGE_TC 32775
#define ID_LANGUAGE_TURKISH 32777
#define ID_LANGUAGE_RUSSIAN 32779
