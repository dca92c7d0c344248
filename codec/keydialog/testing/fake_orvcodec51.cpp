// Test stand-in for the codec dispatcher: only the password-to-key export,
// with words that depend on every byte of the password (not the real
// derivation). An empty password gives 0 and leaves *word1 alone, as the
// real function does.
#include <cstdint>
#include <cstring>

extern "C" __declspec(dllexport) int __stdcall ORV_GenCrypKey(const char* password, int* word1) {
  const std::size_t length = std::strlen(password);
  if (length == 0) return 0;
  uint32_t first = 2166136261u;
  uint32_t second = 0x9747b28cu;
  for (std::size_t i = 0; i < length; ++i) {
    const uint8_t byte = static_cast<uint8_t>(password[i]);
    first = (first ^ byte) * 16777619u;
    second = ((second + byte) * 2654435761u) ^ (second >> 13);
  }
  *word1 = static_cast<int>(first);
  return static_cast<int>(second ^ static_cast<uint32_t>(length));
}
