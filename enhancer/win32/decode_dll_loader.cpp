/*
 * Loads decode.dll by full path and hands its three entry points to the channels object, which is
 * shared by the whole program and owns its loader. Load keeps the module handle until Free gives
 * it back.
 */
#include "enhancer/win32/decode_dll_loader.h"

#include "enhancer/win32/lang_table_win32.h"

namespace enhancer {

FolderDecodeDllLoader::FolderDecodeDllLoader(std::string folder) : folder_(std::move(folder)) {}

bool FolderDecodeDllLoader::Load(DecodeDllEntryPoints* out, std::string* reason) {
  const std::string path = (folder_.empty() ? RunningProgramFolder() : folder_) + "decode.dll";
  library_ = ::LoadLibraryA(path.c_str());
  if (library_ == nullptr) {
    *reason = path + " could not be loaded (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  out->init = reinterpret_cast<DecodeDll_Init_fn>(::GetProcAddress(library_, "Init"));
  out->decode = reinterpret_cast<DecodeDll_Decode_fn>(::GetProcAddress(library_, "Decode"));
  out->release = reinterpret_cast<DecodeDll_Release_fn>(::GetProcAddress(library_, "Release"));
  // Just the first missing function is named in reason. Since the result is still true, a caller
  // has to check the entry points for null before using them.
  for (auto [function, name] : {std::pair<bool, const char*>{out->init != nullptr, "Init"},
                                {out->decode != nullptr, "Decode"},
                                {out->release != nullptr, "Release"}}) {
    if (!function) {
      *reason = path + " has no function " + name;
      return true;  // loaded: Free releases it
    }
  }
  return true;
}

void FolderDecodeDllLoader::Free() {
  if (library_) ::FreeLibrary(library_);
  // Clearing the handle makes a second Free do nothing.
  library_ = nullptr;
}

CDecodeDllChannels& ProgramDecodeDllChannels() {
  static CDecodeDllChannels channels(std::make_unique<FolderDecodeDllLoader>());
  return channels;
}

}  // namespace enhancer
