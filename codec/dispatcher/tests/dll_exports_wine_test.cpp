// OrvCodec51.dll as its users see it: the import library, and the 18 plain
// export names that a program binds with GetProcAddress.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/testing/scratch_dir.h"
#include "codec/dispatcher/orv_codec51.h"

namespace {

const char* const kExports[] = {"ORV_CodecInit",    "ORV_CodecClose",   "ORV_EnumCodec",     "ORV_AcquireCodec4CC",
                                "ORV_AcquireCodec", "ORV_ReleaseCodec", "ORV_GetParam",      "ORV_SetParam",
                                "ORV_EncodeStart",  "ORV_EncodeFrame",  "ORV_EncodeFrameEx", "ORV_EncodeEnd",
                                "ORV_DecodeStart",  "ORV_DecodeFrame",  "ORV_DecodeEnd",     "ORV_GetPixelFormats",
                                "ORV_GetFourCC",    "ORV_GenCrypKey"};

// A copy of the DLL alone in a folder of its own: no outside library beside it.
std::string LoneCopyOfDll(const base::testing::ScratchDir& scratch) {
  const std::string copy = scratch.Path("OrvCodec51.dll");
  EXPECT_TRUE(CopyFileA(base::testing::ProgramPath(ORV_DLL_PATH).c_str(), copy.c_str(), FALSE)) << ORV_DLL_PATH;
  return copy;
}

TEST(DllExports, AllEighteenAreExportedByTheirPlainNames) {
  const base::testing::ScratchDir scratch;
  HMODULE dll = LoadLibraryA(LoneCopyOfDll(scratch).c_str());
  ASSERT_NE(dll, nullptr);
  for (const char* name : kExports) EXPECT_NE(GetProcAddress(dll, name), nullptr) << name;
  FreeLibrary(dll);
}

TEST(DllExports, GenCrypKeyBoundByNameDerivesTheWords) {
  const base::testing::ScratchDir scratch;
  HMODULE dll = LoadLibraryA(LoneCopyOfDll(scratch).c_str());
  ASSERT_NE(dll, nullptr);
  typedef int(ORV_API * GenCrypKeyFn)(const char*, int*);
  auto gen = reinterpret_cast<GenCrypKeyFn>(GetProcAddress(dll, "ORV_GenCrypKey"));
  ASSERT_NE(gen, nullptr);
  int word1 = 0;
  EXPECT_EQ(static_cast<uint32_t>(gen("abc", &word1)), 0x3cd24fb0u);
  EXPECT_EQ(static_cast<uint32_t>(word1), 0x90015098u);
  word1 = 7;
  EXPECT_EQ(gen("", &word1), 0);
  EXPECT_EQ(word1, 7);
  FreeLibrary(dll);
}

// The outside libraries receive key words, so the dispatcher takes them from
// its own folder only: stand-ins in the current folder or on the DLL search
// path are not used.
TEST(DllExports, WithNoOutsideLibrariesInitReturns21AndAcquireFails) {
  const base::testing::ScratchDir scratch;
  std::string dll_path = LoneCopyOfDll(scratch);
#ifdef ORV_STANDIN_DIR
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(ORV_STANDIN_DIR));
  ASSERT_TRUE(SetDllDirectoryA(ORV_STANDIN_DIR));
#endif
  HMODULE dll = LoadLibraryA(dll_path.c_str());
  ASSERT_NE(dll, nullptr);
  auto init = reinterpret_cast<int(ORV_API*)(int, int)>(GetProcAddress(dll, "ORV_CodecInit"));
  auto enumerate = reinterpret_cast<int(ORV_API*)(CodecEnumCallback, void*)>(GetProcAddress(dll, "ORV_EnumCodec"));
  auto acquire = reinterpret_cast<CodecHandle*(ORV_API*)(uint32_t, int)>(GetProcAddress(dll, "ORV_AcquireCodec4CC"));
  auto decode = reinterpret_cast<int(ORV_API*)(CodecHandle*, void*, const void*, int*, int*)>(
      GetProcAddress(dll, "ORV_DecodeFrame"));
  auto close = reinterpret_cast<int(ORV_API*)()>(GetProcAddress(dll, "ORV_CodecClose"));
  EXPECT_EQ(init(0, 0), ORV_ERR_NOCODEC);
  EXPECT_EQ(enumerate(nullptr, nullptr), 0);
  EXPECT_EQ(acquire(ORV_FOURCC('X', 'V', 'I', 'D'), 2), nullptr);
  EXPECT_EQ(acquire(ORV_FOURCC('H', '2', '6', '4'), 1), nullptr);
  EXPECT_EQ(acquire(ORV_FOURCC('M', 'J', 'P', 'G'), 2), nullptr);
  int len = 0;
  EXPECT_EQ(decode(nullptr, nullptr, nullptr, &len, nullptr), ORV_ERR_HANDLE);
  EXPECT_EQ(close(), ORV_OK);
  FreeLibrary(dll);
#ifdef ORV_STANDIN_DIR
  SetDllDirectoryA(nullptr);
  SetCurrentDirectoryA(previous);
#endif
}

// Linked through the import library, as the enhancer, stabiliser and SDK are.
TEST(DllExports, ImportLibraryCallsReachTheDll) {
  int word1 = 0;
  EXPECT_EQ(static_cast<uint32_t>(ORV_GenCrypKey("abc", &word1)), 0x3cd24fb0u);
  EXPECT_EQ(ORV_GetFourCC(nullptr), 0u);
  CodecParams params{};
  params.size = 56;
  EXPECT_EQ(ORV_GetParam(nullptr, &params), ORV_ERR_HANDLE);
}

}  // namespace
