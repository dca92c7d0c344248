/*
 * Forwards the AVI writer's calls to the AVIFile library, copying its plain structures into the
 * Windows ones and handing files and streams back as opaque handles. Init must come before the
 * file and stream calls, and Exit after the last release. HRESULTs pass through as long, so
 * failures are negative. Beside that, it fetches a compressor's state and reads, writes or deletes
 * one registry value of the XviD codec.
 */
#include "player/shared/win32/vfw_avi_file_api.h"

#include <windows.h>
#include <mmsystem.h>
#include <vfw.h>

#include <cstring>

namespace player {

// The structure holds two pointers, so a 64-bit build, where each takes 8 bytes, stops here.
static_assert(sizeof(AVICOMPRESSOPTIONS) == 44, "AVICOMPRESSOPTIONS of the 32-bit ABI");

void VfwAviFileApi::Init() { AVIFileInit(); }

void VfwAviFileApi::Exit() { AVIFileExit(); }

// True means the compressor could be opened, not that it gave a state: *state is empty when it has
// none or the fetch fails.
bool VfwAviFileApi::QueryCompressorState(uint32_t handler, std::vector<uint8_t>* state) {
  state->clear();
  HIC hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_QUERY);
  if (!hic) return false;
  // With a null buffer ICM_GETSTATE returns the size needed; the second call fills the buffer.
  // Sizes of 1 MiB and up are ignored.
  const LRESULT size = ICSendMessage(hic, ICM_GETSTATE, 0, 0);
  if (size > 0 && size < (1 << 20)) {
    state->assign(static_cast<size_t>(size), 0);
    if (ICSendMessage(hic, ICM_GETSTATE, reinterpret_cast<DWORD_PTR>(state->data()), static_cast<DWORD_PTR>(size)) < 0)
      state->clear();
  }
  ICClose(hic);
  return true;
}

bool VfwAviFileApi::ReadCodecDisplayStatus(uint32_t* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kXvidSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, data = 0, size = sizeof data;
  const LONG r = RegQueryValueExA(key, kXvidDisplayStatusValue, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(key);
  // Only a four-byte REG_DWORD counts; otherwise *value stays untouched.
  if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return false;
  *value = data;
  return true;
}

// Creates the key when it does not exist, while reading and deleting fail without it.
bool VfwAviFileApi::WriteCodecDisplayStatus(uint32_t value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kXvidSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const DWORD data = value;
  const LONG r =
      RegSetValueExA(key, kXvidDisplayStatusValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// Also false when the value was not there, since RegDeleteValueA reports that as an error.
bool VfwAviFileApi::DeleteCodecDisplayStatus() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kXvidSettingsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
  const LONG r = RegDeleteValueA(key, kXvidDisplayStatusValue);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

// *file is written whatever the result, so the return value decides whether the handle can be
// used.
long VfwAviFileApi::OpenFile(const std::string& path, AviHandle* file) {
  PAVIFILE f = nullptr;
  const HRESULT hr = AVIFileOpenA(&f, path.c_str(), OF_CREATE | OF_WRITE, nullptr);
  *file = f;
  return hr;
}

long VfwAviFileApi::CreateStream(AviHandle file, const AviStreamInfo& info, AviHandle* stream) {
  AVISTREAMINFOA si;
  // Zeroing covers the fields the caller does not supply, such as dwStart, so the stream starts at
  // sample 0.
  std::memset(&si, 0, sizeof si);
  si.fccType = info.type;
  si.fccHandler = info.handler;
  si.dwScale = info.scale;
  si.dwRate = info.rate;
  si.dwLength = info.length;
  si.dwSuggestedBufferSize = info.suggestedBufferSize;
  si.dwSampleSize = info.sampleSize;
  si.dwQuality = static_cast<DWORD>(info.quality);
  SetRect(&si.rcFrame, info.frameLeft, info.frameTop, info.frameRight, info.frameBottom);
  PAVISTREAM s = nullptr;
  const HRESULT hr = AVIFileCreateStreamA(static_cast<PAVIFILE>(file), &s, &si);
  *stream = s;
  return hr;
}

long VfwAviFileApi::MakeCompressedStream(AviHandle source, const AviCompressOptions& options, AviHandle* compressed) {
  AVICOMPRESSOPTIONS o;
  std::memset(&o, 0, sizeof o);
  o.fccType = options.type;
  o.fccHandler = options.handler;
  o.dwKeyFrameEvery = options.keyFrameEvery;
  o.dwQuality = options.quality;
  o.dwBytesPerSecond = options.bytesPerSecond;
  o.dwFlags = options.flags;
  o.dwInterleaveEvery = options.interleaveEvery;
  // The cast only drops const; the bytes are not copied here, so they must stay valid through the
  // call.
  o.lpParms = const_cast<uint8_t*>(options.parameters);
  o.cbParms = static_cast<DWORD>(options.parameterBytes);
  PAVISTREAM s = nullptr;
  const HRESULT hr = AVIMakeCompressedStream(&s, static_cast<PAVISTREAM>(source), &o, nullptr);
  *compressed = s;
  return hr;
}

long VfwAviFileApi::SetFormat(AviHandle stream, long position, const uint8_t* format, size_t bytes) {
  // AVIStreamSetFormat wants a non-const pointer, so it gets a copy and the caller's format stays
  // unchanged.
  std::vector<uint8_t> copy(format, format + bytes);
  return AVIStreamSetFormat(static_cast<PAVISTREAM>(stream), position, copy.data(), static_cast<LONG>(copy.size()));
}

long VfwAviFileApi::Write(AviHandle stream, long start, long samples, const uint8_t* data, size_t bytes,
                          uint32_t flags) {
  return AVIStreamWrite(static_cast<PAVISTREAM>(stream), start, samples, const_cast<uint8_t*>(data),
                        static_cast<LONG>(bytes), flags, nullptr, nullptr);
}

long VfwAviFileApi::StreamLength(AviHandle stream) { return AVIStreamLength(static_cast<PAVISTREAM>(stream)); }

unsigned long VfwAviFileApi::ReleaseStream(AviHandle stream) {
  return AVIStreamRelease(static_cast<PAVISTREAM>(stream));
}

unsigned long VfwAviFileApi::ReleaseFile(AviHandle file) { return AVIFileRelease(static_cast<PAVIFILE>(file)); }

long VfwAviFileApi::CloseFrameGetter(AviHandle getter) {
  return AVIStreamGetFrameClose(static_cast<PGETFRAME>(getter));
}

}  // namespace player
