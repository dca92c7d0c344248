// "MPEG1Encoder.dll": CMPEG1Encoder writes an MPEG-1 video elementary stream,
// with the coding done by the codec host.
#define OUTSIDE_BUILDING_MPEG1ENCODER
#include "outside/include/mpeg1_encoder.h"

#include <windows.h>

#include <new>

#include "outside/client/host_client.h"

namespace {

// Fixed quantiser of the stream: good pictures at moderate size.
constexpr int kQuantiser = 4;

// Empty data succeeds without a write, since a call to the coder may yield no bytes; a short write
// counts as failure.
bool WriteAll(HANDLE file, const std::vector<uint8_t>& data) {
  DWORD written = 0;
  return data.empty() ||
         (WriteFile(file, data.data(), DWORD(data.size()), &written, nullptr) && written == data.size());
}

}  // namespace

// Lives only while a stream is open: Init stores it in impl_ once both client and file are ready,
// so a null impl_ means "not open" to the other methods.
struct CMPEG1Encoder::Impl {
  outside::HostClient client;
  HANDLE file = INVALID_HANDLE_VALUE;
  int width = 0;
  int height = 0;
};

CMPEG1Encoder::CMPEG1Encoder() : impl_(nullptr) {}

CMPEG1Encoder::~CMPEG1Encoder() { Close(); }

bool CMPEG1Encoder::Init(int width, int height, char* path, int bitrate_hint, int reserved) {
  (void)bitrate_hint;
  (void)reserved;
  // Ends a stream left open by an earlier Init, even when the new arguments are then refused.
  Close();
  if (path == nullptr || path[0] == '\0' || width < 16 || height < 16 || width > 4080 || height > 4080 ||
      width % 2 != 0 || height % 2 != 0) {
    return false;
  }
  Impl* impl = new (std::nothrow) Impl;
  if (impl == nullptr) {
    return false;
  }
  outside::OpenRequest open;
  open.kind = outside::CoderKind::Mpeg1Encoder;
  open.width = width;
  open.height = height;
  open.format = outside::PixelFormat::Bgr24;
  open.quality = kQuantiser;
  // At 30 frames per second this is half a second.
  open.key_interval = 15;
  open.fps = 30;
  // The client is opened before the file is created, so a refused request leaves an existing file
  // at this path as it was; CREATE_ALWAYS would empty it.
  if (!impl->client.Open(open)) {
    delete impl;
    return false;
  }
  impl->file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (impl->file == INVALID_HANDLE_VALUE) {
    delete impl;
    return false;
  }
  impl->width = width;
  impl->height = height;
  impl_ = impl;
  return true;
}

bool CMPEG1Encoder::EncodeVideoFrame(char* frame) {
  if (impl_ == nullptr || frame == nullptr) {
    return false;
  }
  outside::FrameRequest request;
  request.flags = outside::kFlipRows;  // bottom row first
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(frame);
  // The byte count comes from the size given to Init, not from the caller: at 320 x 240, 230,400
  // bytes must be readable at frame.
  request.data.assign(bytes, bytes + size_t(impl_->width) * impl_->height * 3);
  outside::Reply reply;
  // NoOutput is not a failure; the reply's data, which may be empty, is appended in either case.
  if (!impl_->client.Code(request, reply) ||
      (reply.status != outside::HostStatus::Ok && reply.status != outside::HostStatus::NoOutput)) {
    return false;
  }
  return WriteAll(impl_->file, reply.data);
}

void CMPEG1Encoder::Close() {
  if (impl_ == nullptr) {
    return;
  }
  // The flush has to precede CloseHandle, because the bytes it returns belong at the end of the
  // file.
  outside::Reply reply;
  if (impl_->client.Flush(reply)) {
    WriteAll(impl_->file, reply.data);
  }
  CloseHandle(impl_->file);
  delete impl_;
  impl_ = nullptr;
}
