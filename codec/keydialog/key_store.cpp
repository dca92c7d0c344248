/*
 * Reads and writes key pairs in an ini store through a protector, with a clock that names archived
 * pairs. Loading undoes the protection where the marker shows it and then parses the clear text;
 * saving protects the new pair, moves the present one to the archive section and only then
 * overwrites it. Clear text built on the way is wiped once it has been used.
 */
#include "codec/keydialog/key_store.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "codec/keydialog/key_pair_value.h"
#include "codec/keydialog/secure_wipe.h"

namespace keydialog {

const char kKeyStoreFileName[] = "cryption.ini";
const char kEncryptionSection[] = "Encryption";
const char kStockSection[] = "Stock";

KeyStore::KeyStore(framework::IIniStore& ini, IDataProtector& protector, Clock clock)
    : ini_(ini), protector_(protector), clock_(std::move(clock)) {}

int KeyStore::GetKeys(int id, int* word1) {
  const std::string stored = ini_.GetString(kEncryptionSection, std::to_string(id));
  if (stored.empty()) return 0;

  std::string clear;
  if (IsProtectedValue(stored)) {
    std::vector<uint8_t> blob;
    // A marked value that fails here is never handed to the number parser, and *word1 is not yet
    // touched.
    if (!DecodeProtectedValue(stored, blob) || !protector_.Unprotect(blob, clear)) return 0;
  } else {
    clear = stored;
  }
  const ClearKeyPair pair = ParseClearKeyPair(clear);
  SecureWipe(clear);
  if (word1) *word1 = pair.word1;
  return pair.hasWord2 ? pair.word2 : 0;
}

int KeyStore::SaveKeys(int id, int word1, int word2) {
  // Both values are made ready before anything is written, so a failure
  // leaves the store as it was.
  std::string clear = FormatKeyPair(word1, word2);
  std::string stored;
  const bool protectedOk = ToProtectedValue(clear, stored);
  SecureWipe(clear);
  if (!protectedOk) return 0;

  const std::string idKey = std::to_string(id);
  const std::string present = ini_.GetString(kEncryptionSection, idKey);
  if (!present.empty()) {
    std::string archived;
    if (!ToProtectedValue(present, archived)) return 0;
    // The archive write comes first: if it fails, the present pair has not been overwritten.
    if (!ini_.WriteString(kStockSection, UniqueStockKey(clock_(), id), archived)) return 0;
  }
  return ini_.WriteString(kEncryptionSection, idKey, stored) ? 1 : 0;
}

std::string KeyStore::UniqueStockKey(const storage::SystemTime& time, int id) const {
  char base[80];
  std::snprintf(base, sizeof base, "%04d/%02d/%02d_%02d%02d%02d_%03d", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute, time.wSecond, id);
  std::string key = base;
  // The first clash gets "-2", the next "-3"; a key whose value is empty counts as free.
  for (int n = 2; !ini_.GetString(kStockSection, key).empty(); ++n) {
    key = std::string(base) + "-" + std::to_string(n);
  }
  return key;
}

bool KeyStore::ToProtectedValue(const std::string& value, std::string& stored) {
  // Protecting a marked value again would nest it, and GetKeys undoes only one layer.
  if (IsProtectedValue(value)) {
    stored = value;
    return true;
  }
  std::vector<uint8_t> blob;
  if (!protector_.Protect(value, blob)) return false;
  stored = EncodeProtectedValue(blob);
  return true;
}

}  // namespace keydialog
