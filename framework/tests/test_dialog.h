/*
 * Identifiers for the test dialog's template and its two controls.
 */
#pragma once
#define IDD_TEST_DIALOG 100
#define IDC_ACTION 1001
#define IDC_NAME 1002
