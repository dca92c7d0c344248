// "decode.dll" bound from the running program's folder ("%sdecode.dll"), as
// the enhancer and the stabiliser load it.
#pragma once
#include <windows.h>

#include <string>

#include "enhancer/decode_dll_channels.h"

namespace enhancer {

class FolderDecodeDllLoader : public DecodeDllLoader {
 public:
  // folder ends in a backslash; empty: the running program's folder.
  explicit FolderDecodeDllLoader(std::string folder = {});
  bool Load(DecodeDllEntryPoints* out, std::string* reason) override;
  void Free() override;

 private:
  std::string folder_;
  HMODULE library_ = nullptr;
};

// The program-wide channels, bound on first use.
CDecodeDllChannels& ProgramDecodeDllChannels();

}  // namespace enhancer
