// Resource ids of the player program.
#pragma once

// The export progress window ("Output File").
#define IDD_PROGRESS_DIALOG 130
#define IDC_BUTTON_STOP_OUTPUT 1000
#define IDC_PROGRESS_OUTPUT 1001
#define IDC_STATIC_PERCENT 1002
