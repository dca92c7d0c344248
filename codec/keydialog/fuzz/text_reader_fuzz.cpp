// Feeds arbitrary language files to the password dialogs' text reader, with
// the section and key taken from the first bytes of the input, and the same
// bytes as a stored key-store value.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "codec/keydialog/crypt_text_reader.h"
#include "codec/keydialog/key_pair_value.h"
#include "codec/keydialog/key_store.h"
#include "codec/keydialog/testing/fake_data_protector.h"
#include "framework/ini_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::size_t capacity = 1 + data[0] % 64;
  const std::string section(1 + data[1] % 8, 'S');
  const std::string content(reinterpret_cast<const char*>(data + 2), size - 2);

  std::FILE* file = fmemopen(const_cast<char*>(content.data()), content.size(), "r");
  if (file) {
    std::string text(capacity, '\0');
    std::strncpy(&text[0], "a\\nb", capacity - 1);
    keydialog::LookupCryptText(file, section.c_str(), "K", &text[0], capacity);
    if (std::strlen(text.c_str()) >= capacity) __builtin_trap();
    std::fclose(file);
  }

  framework::IniDocument ini;
  ini.WriteString(keydialog::kEncryptionSection, "1", content);
  keydialog::FakeDataProtector protector;
  keydialog::KeyStore store(ini, protector, [] { return storage::SystemTime{}; });
  int word1 = 0;
  store.GetKeys(1, &word1);
  store.SaveKeys(1, 2, 3);
  return 0;
}
