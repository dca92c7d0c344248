#pragma once
// Critical-section and event wrappers.
#include <windows.h>

#include <string>

namespace framework {

class CCriticalSection {
 public:
  CCriticalSection() { ::InitializeCriticalSection(&section_); }
  ~CCriticalSection() { ::DeleteCriticalSection(&section_); }
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  void Lock() { ::EnterCriticalSection(&section_); }
  void Unlock() { ::LeaveCriticalSection(&section_); }
  bool TryLock() { return ::TryEnterCriticalSection(&section_) != 0; }
  // Standard lockable names, so std::lock_guard and std::unique_lock work.
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  bool try_lock() { return TryLock(); }

 private:
  CRITICAL_SECTION section_;
};

class CEvent {
 public:
  // A named event is shared between modules and processes by name.
  explicit CEvent(bool initiallySet = false, bool manualReset = false, const char* name = nullptr)
      : handle_(::CreateEventA(nullptr, manualReset, initiallySet, name)) {}
  ~CEvent() {
    if (handle_) ::CloseHandle(handle_);
  }
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  bool IsValid() const { return handle_ != nullptr; }
  bool SetEvent() { return ::SetEvent(handle_) != 0; }
  bool ResetEvent() { return ::ResetEvent(handle_) != 0; }
  // True when the event was set within timeoutMs.
  bool Wait(DWORD timeoutMs = INFINITE) { return ::WaitForSingleObject(handle_, timeoutMs) == WAIT_OBJECT_0; }
  HANDLE Handle() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace framework
