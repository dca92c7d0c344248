// The key store "cryption.ini": key pairs by numeric identifier in section
// "Encryption", replaced pairs kept in section "Stock" under a time-stamped
// key. Every pair is written protected for the current user; pairs in the
// clear form of earlier versions are still read, and protected when next
// saved or archived.
#pragma once
#include <functional>
#include <string>

#include "codec/keydialog/data_protector.h"
#include "framework/ini_store.h"
#include "storage/file_time.h"

namespace keydialog {

class KeyStore {
 public:
  using Clock = std::function<storage::SystemTime()>;

  KeyStore(framework::IIniStore& ini, IDataProtector& protector, Clock clock);

  // Key word 2 of the identifier's pair, with key word 1 written to *word1.
  // A missing, empty or unreadable pair (one that does not unprotect) gives 0
  // and leaves *word1 alone; a pair with one number sets *word1 and gives 0.
  int GetKeys(int id, int* word1);

  // Archives the identifier's present pair under "Stock", then stores the new
  // pair. Returns 1; 0 when a value could not be protected or written, in
  // which case the stored pair is left as it was.
  int SaveKeys(int id, int word1, int word2);

  // "%04d/%02d/%02d_%02d%02d%02d_%03d" of the time and identifier; when
  // "Stock" already holds that key (two saves in one second), "-2", "-3" ...
  // is appended so no earlier archived pair is overwritten.
  std::string UniqueStockKey(const storage::SystemTime& time, int id) const;

 private:
  // The value as it should be stored: protected values as they stand, clear
  // ones protected. False when protection fails.
  bool ToProtectedValue(const std::string& value, std::string& stored);

  framework::IIniStore& ini_;
  IDataProtector& protector_;
  Clock clock_;
};

extern const char kKeyStoreFileName[];
extern const char kEncryptionSection[];
extern const char kStockSection[];

}  // namespace keydialog
