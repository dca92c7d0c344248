// Which plug-in the enhancer picks from the listing of its folder.
#include <gtest/gtest.h>

#include "enhancer/plugin_search.h"

namespace enhancer {
namespace {

// Runs invented folder listings through FilterListing and then ChoosePluginName, both given the
// same prefix, and compares the one name that comes out.
TEST(PluginSearchTest, TheFirstPrefixedDllOfTheListingIsChosen) {
  struct Case {
    const char* name;
    std::vector<std::string> listing;
    std::string chosen;
  };
  // Prefix and suffix match in either case, but only at the very start and end of the name, and
  // the listing's own spelling comes back: px_c.Dll wins over PX_.DLL.bak.
  const Case cases[] = {
      {"beside the default", {".", "..", "Pimora.dll", "PX_NEW.DLL"}, "PX_NEW.DLL"},
      {"prefix inside the name", {"XPX_A.DLL", "px_b.dll"}, "px_b.dll"},
      {"a name failing part-way", {"PY_A.DLL", "PX_C.DLL"}, "PX_C.DLL"},
      {"exact suffix", {"PX_A.DLL.txt", "PX_B.DLLX", "PX_.DLL.bak", "px_c.Dll"}, "px_c.Dll"},
      {"a drive root lists no dots", {"PX_ROOT.DLL", "PX_SECOND.DLL"}, "PX_ROOT.DLL"},
      {"prefix and suffix only", {"PX_.DLL"}, "PX_.DLL"},
      {"none", {".", "..", "Pimora.dll", "readme.txt"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChoosePluginName(FilterListing(c.listing, kPluginPrefix), kPluginPrefix), c.chosen);
  }
}

}  // namespace
}  // namespace enhancer
