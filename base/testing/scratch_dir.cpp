#include "base/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace base::testing {

namespace {

namespace fs = std::filesystem;

// Long enough to tell tests apart, short enough for Windows' 260-character
// paths with a file name or two below it.
constexpr size_t kMaxTagLength = 60;
constexpr int kMaxAttempts = 1000;

std::atomic<unsigned> gNextNumber{0};

unsigned long ProcessId() {
#ifdef _WIN32
  return ::GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

// Letters, digits, '_', '-' and '.'; parameterised test names carry '/'.
std::string FolderTag(const std::string& tag) {
  std::string safe = tag.substr(0, kMaxTagLength);
  for (char& c : safe) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') c = '_';
  }
  return safe.empty() ? "test" : safe;
}

std::string RunningTestName() {
  const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  if (const ::testing::TestInfo* info = unit->current_test_info()) {
    return std::string(info->test_suite_name()) + "." + info->name();
  }
  if (const ::testing::TestSuite* suite = unit->current_test_suite()) return suite->name();
  return "test";
}

}  // namespace

ScratchDir::ScratchDir() : ScratchDir(RunningTestName()) {}

ScratchDir::ScratchDir(const std::string& tag) {
  const fs::path root(ProgramPath(SUITE_TEST_SCRATCH));
  std::error_code error;
  fs::create_directories(root, error);
  const std::string stem = FolderTag(tag) + "-" + std::to_string(ProcessId()) + "-";
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const fs::path candidate = root / (stem + std::to_string(++gNextNumber));
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
    if (error) break;  // anything but "exists already"
  }
  ADD_FAILURE() << "cannot make a scratch folder under " << root.string() << ": " << error.message();
  path_ = (root / (stem + "failed")).string();
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  fs::remove_all(path_, error);
  // A file still open (a loaded library, a program not yet ended) keeps the
  // folder on Windows: worth a line, not a failed test.
  if (error) std::fprintf(stderr, "scratch folder %s not removed: %s\n", path_.c_str(), error.message().c_str());
}

std::string ScratchDir::Path(const std::string& name) const {
#ifdef _WIN32
  return path_ + "\\" + name;
#else
  return path_ + "/" + name;
#endif
}

std::string ProgramPath(const std::string& build_machine_path) {
#ifdef _WIN32
  // Wine's drive Z: is the build machine's root folder.
  std::string path = build_machine_path;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
#else
  return build_machine_path;
#endif
}

std::string HandoffPath(const std::string& build_machine_path) {
  const std::string path = ProgramPath(build_machine_path);
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  return path;
}

std::string PhysicalDriveImage() {
  const char* image = std::getenv("SUITE_PHYSICAL_DRIVE_IMAGE");
  if (!image || !*image) {
    ADD_FAILURE() << "no drive image: run this test through ctest (suite_add_test PHYSICAL_DRIVE)";
    return std::string();
  }
  return ProgramPath(image);
}

}  // namespace base::testing
