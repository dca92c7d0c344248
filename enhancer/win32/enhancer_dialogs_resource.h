// Resource ids of the dialogs the enhancer and the stabiliser share. Each
// program includes enhancer_dialogs.rc or stabilizer_dialogs.rc in its own
// resource script.
#pragma once

// The enhancer's About box.
#define IDD_ENHANCER_ABOUTBOX 100
#define IDC_ABOUT_MAKER 1033
#define IDC_ABOUT_PRODUCT 1039
#define IDC_ABOUT_GROUP 1040
#define IDC_ABOUT_VERSION_SELF 1036
#define IDC_ABOUT_VERSION_PLUGIN 1038
#define IDC_ABOUT_VERSION_STABILIZER 1042

// The stabiliser's About box (its own resource 100 unless the including
// script says otherwise).
#ifndef IDD_TAMSEL_ABOUTBOX
#define IDD_TAMSEL_ABOUTBOX 100
#endif
#define IDC_TAMSEL_ABOUT_PRODUCT 1028
#define IDC_TAMSEL_ABOUT_MAKER 1029
#define IDC_TAMSEL_ABOUT_GROUP 1031
#define IDC_TAMSEL_ABOUT_VERSION 1033

// Export progress: the enhancer's and the stabiliser's.
#define IDD_SAVEAVI 130
#define IDC_SAVEAVI_PROGRESS 1029
#define IDC_SAVEAVI_LABEL 1041
#define IDD_TAMSEL_SAVE 131
#define IDC_TAMSEL_SAVE_LABEL 1026
#define IDC_TAMSEL_SAVE_PROGRESS 1027

// The child templates of the save dialog for exported video.
#define IDD_AVIFILE_STORAGE 133
#define IDC_AVIFILE_STORAGE 1043
#define IDD_AVIFILE_CHOICE 134
#define IDC_AVIFILE_CHOICE_STORAGE 1009
#define IDC_AVIFILE_CHOICE_SPEED 1010
