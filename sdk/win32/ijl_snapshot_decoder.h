// The camera pictures' JPEG decoder in the Windows build: the JPEG library
// "ijl15.dll", loaded by its bare name and bound by name.
#pragma once

#include <string>

#include "sdk/ipcam_client.h"

namespace sdk {

class IjlSnapshotDecoder : public SnapshotDecoder {
 public:
  IjlSnapshotDecoder() = default;
  ~IjlSnapshotDecoder() override;  // unloads the library
  IjlSnapshotDecoder(const IjlSnapshotDecoder&) = delete;
  IjlSnapshotDecoder& operator=(const IjlSnapshotDecoder&) = delete;

  // Loads the library; false (with the reason) when it or an entry point is missing.
  bool Load(std::string& why);
  void Unload();
  bool Decode(const uint8_t* jpeg, size_t size, BgrPicture& picture, std::string& why) override;

 private:
  void* module_ = nullptr;
  void* init_ = nullptr;
  void* read_ = nullptr;
  void* free_ = nullptr;
};

}  // namespace sdk
