// The skin resource libraries "QNRes.dll" and "ZRRes.dll": every bitmap name
// the enhancer, the plug-in and the stabiliser load is found in each, the
// four states of a button share one size, buttons have transparent corners
// and a black ring that takes no click; a missing library gives the message
// the programs show.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enhancer/lang_table.h"
#include "enhancer/win32/file_version.h"
#include "enhancer/win32/lang_table_win32.h"
#include "enhancer/win32/skin_library.h"
#include "enhancer/win32/skin_paint.h"

namespace enhancer {
namespace {

// Every skinned button the main dialogs and the filter panel create.
const char* const kButtonStems[] = {
    "OPENFILE",  "SAVEIMAGE",    "SAVEVIDEO",     "PRINT",      "EXIT",        "MINIMIZE",    "SEGMENT",
    "ABOUT",     "PLAY1FIRST",   "PLAY2PREVIOUS", "PLAY3PAUSE", "PLAY4PLAY",   "PLAY5NEXT",   "PLAY6FASTPLAY",
    "PLAY7LAST", "ADDSETTING",   "DELETE",        "RENAME",     "LOADSETTING", "SAVESETTING", "ZOOMIN",
    "ZOOMOUT",   "ZOOMRESET",    "FULLCSCREEN",   "STABILIZER", "RETURN",      "ARROWLEFT",   "ARROWRIGHT",
    "SHARPEN",   "NOISEREDUCED", "UNDO",          "DEFAULT",
};
// Thumbs, tracks, markers, lock icons, backgrounds and logos.
const char* const kSingles[] = {
    "IDB_SLIDERCTRLBIG_UP", "IDB_SLIDERCTRLBIG_DW",  "IDB_SLIDERCTRLSMALL_UP", "IDB_SLIDERCTRLSMALL_DW",
    "IDB_BACKGROUND",       "IDB_CONTROLBACKGROUND", "IDB_SLIDERPLAYING",      "IDB_SEGMENTBEGIN_ON",
    "IDB_SEGMENTEND_ON",    "IDB_LOCK_ON",           "IDB_LOCK_OFF",           "IDB_SLIDERBRIGHTNESS",
    "IDB_SLIDERCONTRAST",   "IDB_SLIDERGAMMA",       "IDB_SLIDERHUE",          "IDB_SLIDERSATURATION",
    "IDB_LANTRIVE",         "IDB_LANTRIVE_HSK",      "IDB_I_TAMSEL",           "IDB_I_TAMSEL_HSK",
    "IDB_QUELMAR",
};
const char* const kStates[] = {"_UP", "_DW", "_ON", "_UN"};

// The tests run beside the stand-ins and the skin libraries.
std::string BinFolder() { return RunningProgramFolder(); }

class SkinLibrary : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryA((BinFolder() + GetParam()).c_str());
    ASSERT_NE(module_, nullptr) << GetParam();
  }
  void TearDown() override {
    if (module_) ::FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

TEST_P(SkinLibrary, HoldsEveryNameTheProgramsLoad) {
  for (const char* name : kSingles) {
    SkinBitmap bitmap(module_, name);
    EXPECT_TRUE(bitmap.IsLoaded()) << GetParam() << " lacks " << name;
  }
  const SkinBitmap background(module_, "IDB_BACKGROUND");
  EXPECT_EQ(background.Width(), 1024);
  EXPECT_EQ(background.Height(), 768);
  const SkinBitmap lock(module_, "IDB_LOCK_ON");
  EXPECT_EQ(lock.Width(), 15);  // drawn at 15 x 20 by the video view
  EXPECT_EQ(lock.Height(), 20);
  EXPECT_FALSE(SkinBitmap(module_, "IDB_NO_SUCH_BITMAP").IsLoaded());
}

TEST_P(SkinLibrary, ButtonsHaveFourStatesTransparentCornersAndANoClickRing) {
  for (const char* stem : kButtonStems) {
    const std::string base = std::string("IDB_") + stem;
    const SkinBitmap up(module_, base + "_UP");
    ASSERT_TRUE(up.IsLoaded()) << GetParam() << " lacks " << base << "_UP";
    for (const char* state : kStates) {
      const SkinBitmap b(module_, base + state);
      ASSERT_TRUE(b.IsLoaded()) << GetParam() << " lacks " << base << state;
      EXPECT_EQ(b.Width(), up.Width()) << base << state;
      EXPECT_EQ(b.Height(), up.Height()) << base << state;
      EXPECT_EQ(b.PixelAt(0, 0), kSkinTransparent) << base << state;                       // a rounded corner
      EXPECT_EQ(b.PixelAt(0, b.Height() / 2), RGB(0, 0, 0)) << base << state;              // the ring
      EXPECT_NE(b.PixelAt(b.Width() / 2, b.Height() - 3), RGB(0, 0, 0)) << base << state;  // the face
    }
    // The states look different from each other.
    const SkinBitmap down(module_, base + "_DW"), off(module_, base + "_UN");
    EXPECT_NE(up.PixelAt(3, up.Height() / 2), down.PixelAt(3, up.Height() / 2)) << base;
    EXPECT_NE(up.PixelAt(3, up.Height() / 2), off.PixelAt(3, up.Height() / 2)) << base;
  }
}

TEST_P(SkinLibrary, CarriesAVersion) {
  VS_FIXEDFILEINFO info{};
  ASSERT_TRUE(ReadFixedFileInfo(&info, BinFolder() + GetParam()));
  EXPECT_EQ(VersionText(info), "1.0.0.0");
}

INSTANTIATE_TEST_SUITE_P(BothLibraries, SkinLibrary, ::testing::Values("QNRes.dll", "ZRRes.dll"));

TEST(SkinLibraryLoad, MissingLibraryGivesTheMessageToShow) {
  char temp[MAX_PATH] = {};
  ::GetTempPathA(sizeof temp, temp);
  const std::string empty = std::string(temp) + "enhancer-no-skin\\";
  ::CreateDirectoryA(empty.c_str(), nullptr);
  CLangTable lang(std::make_unique<Win32LangTableHost>(::GetModuleHandleA(nullptr), empty));
  std::string message;
  EXPECT_EQ(LoadSkinLibrary(kEnhancerSkinLibrary, lang, 7002, &message, empty), nullptr);
  EXPECT_EQ(message, "QNRes.dll is not found!");
  // A language file's text: its %s filled, any other % left alone.
  ::CreateDirectoryA((empty + "QN").c_str(), nullptr);
  ::WritePrivateProfileStringA("Message", "IDS_MSG_FILENOTFOUND", "\"%n%x: %s fehlt!\"",
                               (empty + "QN\\QN_ger.bin").c_str());
  lang.SelectLanguageFile(1031);
  EXPECT_EQ(LoadSkinLibrary(kStabilizerSkinLibrary, lang, 7002, &message, empty), nullptr);
  EXPECT_EQ(message, "%n%x: ZRRes.dll fehlt!");
  std::string unused;
  HMODULE found = LoadSkinLibrary(kEnhancerSkinLibrary, lang, 7002, &unused, BinFolder());
  EXPECT_NE(found, nullptr);
  if (found) ::FreeLibrary(found);
}

}  // namespace
}  // namespace enhancer
