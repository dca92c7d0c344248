// Resource ids of Vessary's own script (the shared dialogs' ids are in
// enhancer/win32/enhancer_dialogs_resource.h).
#pragma once

#define IDD_VESSARY_DIALOG 102
#define IDR_MAINFRAME 128

#define IDS_ABOUTBOX 101
#define IDS_VESSARY_TITLE 102
#define IDS_SETTINGNAME 6001
#define IDS_CAMERA 6002
#define IDS_FILENAME 6003
#define IDS_TIME 6004
#define IDS_MSG_DVRDETECTED 7001
#define IDS_MSG_FILENOTFOUND 7002
#define IDS_MSG_INVALIDRECORDFILE 7003
#define IDS_MSG_CREATETEMPFAILED 7004
#define IDS_MSG_NOVIDEOFRAME 7005
#define IDS_MSG_CREATEAVIFAILED 7006
#define IDS_MSG_TRANSAVICANCEL 7007
#define IDS_MSG_TRANSAVIFINISH 7008
#define IDS_MSG_SETTINGFULL 7009
#define IDS_MSG_BELOW1024x768 7010
#define IDS_MSG_PRINTWARNING 7011

// Controls of the main dialog's template: the thumbnail list is the only
// visible one; the others are hidden placeholders whose ids are commands.
#define IDC_ORIGINAL_THUMB 1025
#define IDC_THUMB_LIST 1026

// The main dialog's window class: the single-instance test finds it.
#define VESSARY_WINDOW_CLASS "VessaryMainDialog"
