// Files of a test: a scratch folder of its own (like LLVM's unittest::TempDir)
// and paths of the build machine as the test program opens them.
#pragma once

#include <string>

namespace base::testing {

// A folder for one test under the build's scratch area (build/<preset>/test-scratch),
// removed with everything in it when the object goes. Its name carries the
// running test's name, the process id and a counter, so tests that run side by
// side (ctest -j, several objects in one test) never share a file, and a folder
// left by a crashed run shows which test made it.
class ScratchDir {
 public:
  // Named after the running GoogleTest test ("Suite.Name").
  ScratchDir();
  // Named after `tag`, for use outside a test body (suite set-up, a static rig).
  explicit ScratchDir(const std::string& tag);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The folder, in the form this program opens files ("Z:\..." under Wine).
  const std::string& Path() const { return path_; }
  // A file or folder inside it (not created).
  std::string Path(const std::string& name) const;

 private:
  std::string path_;
};

// A path of the build machine ("/work/.../build/x") in the form this program
// opens it: unchanged natively, "Z:\work\...\build\x" in a Windows program under Wine.
std::string ProgramPath(const std::string& build_machine_path);

// A file that one test writes for a later one to check (a Windows test's output
// read natively), named once in CMake: in program form, with its folder made.
std::string HandoffPath(const std::string& build_machine_path);

// The disk image that the drives of a PHYSICAL_DRIVE test (cmake/SuiteTesting.cmake)
// are linked to, in program form; the test writes it before it opens a drive.
// Empty, with a failure reported, when the test was started without its drives.
std::string PhysicalDriveImage();

}  // namespace base::testing
