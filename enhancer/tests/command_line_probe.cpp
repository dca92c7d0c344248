// A program that only writes the command line it was started with into
// "<its own path>.cmdline.txt" and ends: the Vessary program test puts it in
// place of the stabiliser to see what the enhancer passes.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char self[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string path = std::string(self) + ".cmdline.txt";
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const char* line = ::GetCommandLineA();
  DWORD written = 0;
  ::WriteFile(file, line, static_cast<DWORD>(std::string(line).size()), &written, nullptr);
  ::CloseHandle(file);
  return 0;
}
