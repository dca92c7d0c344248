// Resource and control ids of Glemto.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC -1
#endif

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100
#define IDD_GLEMTO_DIALOG 102

// The dialog code finds its controls and routes button clicks by these numbers.
#define IDC_STC_SourceFrame 1000
#define IDC_STC_ProcessedFrame 1001
#define IDC_BTN_LOADIMAGE 1002
#define IDC_BTN_EMBED 1003
#define IDC_BTN_SAVEPRCIMAGE 1005
#define IDC_BTN_VERIFY 1006
#define IDC_BTN_ABOUTBOX 1007
#define IDC_STC_Source 1008
#define IDC_STC_Processed 1009
#define IDC_STC_Version 1010

// The first three are fallbacks for language-file messages; IDS_FormatNotSupported is read
// straight from the resources.
#define IDS_NoImageSaved 3001
#define IDS_InvalidImageSize 3002
#define IDS_VerifyError 3003
#define IDS_FormatNotSupported 3004
