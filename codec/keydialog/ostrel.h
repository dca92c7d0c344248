/* Ostrel: password dialogs that turn a password into the two key words of
 * an encrypted stream, and a small per-user key store.
 *
 * Every export uses __stdcall (OSTREL_API) and is exported under its plain
 * name, so a program that loads the library binds it with GetProcAddress
 * and one of the pointer types below.
 */
#ifndef OSTREL_H
#define OSTREL_H

#include <windows.h>

#define OSTREL_API __stdcall

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the two dialogs. */
#define OSTREL_OK 1        /* both key words written */
#define OSTREL_CANCEL 2    /* key words left untouched */
#define OSTREL_FAILED (-1) /* no key function, or the dialog could not be shown */

/* "Video Decryption": asks for the password of an existing stream. */
int OSTREL_API AskPasswordDlg(HWND parent, int* word1, int* word2, int languageId);
/* "Video Encryption": asks for a new password twice. */
int OSTREL_API OpenUserPasswordDlg(HWND parent, int* word1, int* word2, int languageId);
/* Key word 2 of the stored pair with key word 1 in *word1; 0 when there is none. */
int OSTREL_API GetKeys(int id, int* word1);
/* Stores a pair (the previous one is archived); 1, or 0 when it could not be stored. */
int OSTREL_API SaveKeys(int id, int word1, int word2);

typedef int(OSTREL_API* AskPasswordDlgFn)(HWND, int*, int*, int);
typedef int(OSTREL_API* OpenUserPasswordDlgFn)(HWND, int*, int*, int);
typedef int(OSTREL_API* GetKeysFn)(int, int*);
typedef int(OSTREL_API* SaveKeysFn)(int, int, int);

#ifdef __cplusplus
}
#endif

#endif /* OSTREL_H */
