/*
 * Loads the image-processing plug-in and carries traffic both ways. A request goes from
 * BusRequestTarget over the object bus to CPluginHost, which calls the procedure the plug-in put
 * in its block. Results come back through HostMsgProc, which sends them to the notify window,
 * whose procedure hands them to RoutePluginNotification and so to the reply queues. CPluginLoader
 * picks the library and sets the notify window before loading, so notifications have a target from
 * the start. NamedFrameGate is a separate gate that one waiter at a time can pass.
 */
#include "enhancer/win32/plugin_host.h"

#include "enhancer/plugin_search.h"
#include "enhancer/win32/lang_table_win32.h"

namespace enhancer {
namespace {

using SetMsgProcFn = imgproc::MsgProcHolder* (*)(imgproc::MsgProcHolder*, imgproc::MsgProcHolder*);

// Atomic because the user interface sets it while HostMsgProc reads it on the plug-in's thread.
std::atomic<HWND> g_notifyWindow{nullptr};

}  // namespace

void SetPluginNotifyWindow(HWND window) { g_notifyWindow = window; }

void PumpWaitingMessages() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

// ---- CPluginHost ----

CPluginHost::CPluginHost() { RegisterAs(kBusIdPluginHost); }

CPluginHost::~CPluginHost() { UnloadPlugin(); }

bool CPluginHost::LoadPlugin(const std::string& path) {
  // A second load first takes down the previous plug-in, since the block and module pointers below
  // are overwritten.
  UnloadPlugin();
  loadError_.clear();
  module_ = ::LoadLibraryA(path.c_str());
  if (module_ == nullptr) {
    loadError_ = path + " could not be loaded (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  auto setMsgProc = reinterpret_cast<SetMsgProcFn>(::GetProcAddress(module_, "SetMsgProc"));
  if (setMsgProc == nullptr) {
    loadError_ = path + " has no function SetMsgProc";
    ::FreeLibrary(module_);
    // UnloadPlugin takes a non-null module_ as a library still to be freed, so it is cleared here
    // to avoid a second FreeLibrary.
    module_ = nullptr;
    return false;
  }
  pluginBlock_ = new imgproc::MsgProcHolder{0, nullptr};
  hostBlock_ = new imgproc::MsgProcHolder{0, &CPluginHost::HostMsgProc};
  // The plug-in fills in pluginBlock_->proc during this call; hostBlock_ already holds the way
  // back to HostMsgProc.
  setMsgProc(pluginBlock_, hostBlock_);
  if (pluginBlock_->proc == nullptr) {
    loadError_ = path + " gave no procedure";
    // loaded_ is still false here, so this frees the blocks and the library without calling the
    // plug-in.
    UnloadPlugin();
    return false;
  }
  pluginBlock_->proc(imgproc::kPnlCreate, nullptr, nullptr);
  // Set after kPnlCreate has returned; until then OnBusMessage ignores requests.
  loaded_ = true;
  return true;
}

void CPluginHost::UnloadPlugin() {
  if (module_ == nullptr) return;
  // The exchange lets kPnlDestroy go out once per load, and OnBusMessage refuses new calls from
  // here on. The call comes before the blocks and the library go, because proc is code inside that
  // library.
  if (loaded_.exchange(false) && pluginBlock_ && pluginBlock_->proc)
    pluginBlock_->proc(imgproc::kPnlDestroy, nullptr, nullptr);
  delete pluginBlock_;
  delete hostBlock_;
  pluginBlock_ = nullptr;
  hostBlock_ = nullptr;
  ::FreeLibrary(module_);
  module_ = nullptr;
}

int CPluginHost::OnBusMessage(uint32_t message, intptr_t param1, intptr_t param2) {
  if (!loaded_ || pluginBlock_ == nullptr || pluginBlock_->proc == nullptr) return 0;
  switch (message) {
    case imgproc::kPnlShow:
    case imgproc::kPnlEnable:
    case imgproc::kPnlRequest:
    case imgproc::kPnlGetSettings:
      pluginBlock_->proc(message, reinterpret_cast<void*>(param1), reinterpret_cast<void*>(param2));
      return 1;
    default:
      return 0;
  }
}

int32_t CPluginHost::HostMsgProc(uint32_t code, void* a, void* b) {
  switch (code) {
    case imgproc::kPnlNtfThumbnail:
    case imgproc::kPnlNtfOriginal:
    case imgproc::kPnlNtfFrame:
    case imgproc::kPnlNtfCurrent: {
      const HWND window = g_notifyWindow;
      // SendMessage returns after the window has handled the message, so the plug-in's thread
      // waits here and the two pointers need to stay valid just for that time.
      if (window) ::SendMessageA(window, code, reinterpret_cast<WPARAM>(a), reinterpret_cast<LPARAM>(b));
      break;
    }
    default:
      break;
  }
  return 0;
}

// ---- CPluginLoader ----

CPluginLoader::CPluginLoader(std::string folder) : folder_(folder.empty() ? RunningProgramFolder() : folder) {}

CPluginLoader::~CPluginLoader() { Destroy(); }

std::vector<std::string> CPluginLoader::ListFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> entries;
  std::string layout = folder;
  if (!layout.empty() && layout.back() != '\\' && layout.back() != '/') layout += '\\';
  layout += "*.*";
  WIN32_FIND_DATAA data;
  HANDLE find = ::FindFirstFileA(layout.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) entries.push_back(data.cFileName);
  } while (::FindNextFileA(find, &data));
  ::FindClose(find);
  // The search lists every file and leaves the matching to FilterListing, as pattern is not a
  // Windows wildcard.
  return FilterListing(entries, pattern);
}

std::string CPluginLoader::FindPluginDll(const char* prefix) {
  return ChoosePluginName(ListFiles(folder_, prefix), prefix);
}

bool CPluginLoader::Create(HWND notifyWindow) {
  SetPluginNotifyWindow(notifyWindow);
  host_ = std::make_unique<CPluginHost>();
  const std::string found = FindPluginDll(kPluginPrefix);
  // Without a match the default name is tried, so PluginFile() names a file even when loading
  // fails.
  pluginFile_ = found.empty() ? std::string(kDefaultPlugin) : found;
  return host_->LoadPlugin(folder_ + pluginFile_);
}

void CPluginLoader::Destroy() {
  if (!host_) return;
  host_->UnloadPlugin();
  host_.reset();
}

// ---- Requests and notifications ----

bool BusRequestTarget::Deliver(const imgproc::PluginRequest& request) {
  // The bus carries the address of this local copy, which is valid until Deliver returns; a
  // receiver must copy whatever it needs for longer.
  imgproc::PluginRequest copy = request;
  return BusSend(kBusIdPluginHost, imgproc::kPnlRequest, reinterpret_cast<intptr_t>(&copy), 0) != 0;
}

bool RoutePluginNotification(RequestReplyQueues& queues, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case imgproc::kPnlNtfThumbnail:
    case imgproc::kPnlNtfOriginal:
    case imgproc::kPnlNtfFrame:
    case imgproc::kPnlNtfCurrent:
      queues.OnNotification(message, reinterpret_cast<const uint8_t*>(wparam),
                            reinterpret_cast<const imgproc::BitmapInfoHeader*>(lparam));
      return true;
    default:
      return false;
  }
}

// ---- NamedFrameGate ----

NamedFrameGate::NamedFrameGate() : uiThread_(::GetCurrentThreadId()) {
  event_ = ::CreateEventA(nullptr, TRUE, TRUE, "DecodeEvent");
  if (event_ != nullptr) {
    named_ = true;
    // CreateEventA also succeeds when the event exists; the last error tells the two cases apart
    // and must be read before another API call changes it.
    existed_ = ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (existed_) ::SetEvent(event_);  // ours from now on: no frame is in flight yet
  } else {
    event_ = ::CreateEventA(nullptr, TRUE, TRUE, nullptr);
  }
}

NamedFrameGate::~NamedFrameGate() {
  if (event_) ::CloseHandle(event_);
}

bool NamedFrameGate::WaitAndReset(const std::function<bool()>& abandon) {
  const bool uiThread = ::GetCurrentThreadId() == uiThread_;
  for (;;) {
    {
      // The event is manual-reset, so testing and resetting are two steps. Without the lock two
      // threads could both see it signalled and both pass.
      std::lock_guard<std::mutex> lock(takeLock_);
      if (::WaitForSingleObject(event_, 0) == WAIT_OBJECT_0) {
        ::ResetEvent(event_);
        return true;
      }
    }
    // Asked after a failed try, so a signalled gate is taken even when the caller wants to give
    // up. The 10 ms waits below limit how long a change in the answer goes unnoticed.
    if (abandon && abandon()) return false;
    if (uiThread) {
      // The plug-in's notifications reach this thread by SendMessage.
      ::MsgWaitForMultipleObjects(1, &event_, FALSE, 10, QS_ALLINPUT);
      // Without this, a plug-in thread blocked in SendMessage to this thread could not go on to
      // finish the frame being waited for.
      PumpWaitingMessages();
    } else {
      ::WaitForSingleObject(event_, 10);
    }
  }
}

void NamedFrameGate::Signal() { ::SetEvent(event_); }

bool NamedFrameGate::IsSignalled() { return ::WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

}  // namespace enhancer
