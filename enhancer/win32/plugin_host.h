// The enhancer's side of the image-processing plug-in: CPluginLoader finds
// the library in the program's own folder and owns the CPluginHost, which
// loads it, exchanges the procedure blocks through its export SetMsgProc,
// passes bus messages (id 2018) on as the plug-in's numbered calls and sends
// the plug-in's notifications to the main dialog's window as synchronous
// messages of the same number (wparam = pixels, lparam = BITMAPINFOHEADER*).
#pragma once
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "enhancer/object_bus.h"
#include "enhancer/request_reply_queues.h"
#include "imgproc/plugin_protocol.h"

namespace enhancer {

// The notice shown when no plug-in could be loaded.
constexpr char kPluginLoadFailedText[] = "Can't load IP plug-in.";

// The window that receives the plug-in's notifications (the main dialog's,
// set when it is created; null: they are dropped).
void SetPluginNotifyWindow(HWND window);

class CPluginHost : public CBusHandler {
 public:
  CPluginHost();  // registered on the bus as 2018
  ~CPluginHost() override;
  // Loads the library at path (a full path), binds SetMsgProc, hands over the
  // blocks and sends PNL_CREATE. False, with LoadError(), when it cannot.
  bool LoadPlugin(const std::string& path);
  // PNL_DESTROY, the blocks freed, the library freed.
  void UnloadPlugin();
  bool IsLoaded() const { return loaded_; }
  const std::string& LoadError() const { return loadError_; }
  // 23003, 23004, 23005 and 23009 go on to the plug-in; 1 when passed on, 0
  // when ignored (another message, or no plug-in loaded).
  int OnBusMessage(uint32_t message, intptr_t param1, intptr_t param2) override;
  // The procedure in the host block (called on the plug-in's worker thread).
  static int32_t HostMsgProc(uint32_t code, void* a, void* b);

 private:
  HMODULE module_ = nullptr;
  imgproc::MsgProcHolder* pluginBlock_ = nullptr;
  imgproc::MsgProcHolder* hostBlock_ = nullptr;
  std::atomic<bool> loaded_{false};
  std::string loadError_;
};

class CPluginLoader {
 public:
  // folder: where the plug-in is searched, ending in a backslash; empty:
  // the running program's own folder (never the current folder).
  explicit CPluginLoader(std::string folder = {});
  ~CPluginLoader();
  // Constructs the host (registered as 2018), finds the plug-in and loads it.
  // False when none could be loaded: the caller shows kPluginLoadFailedText
  // and runs on without a plug-in (every request then goes unanswered).
  bool Create(HWND notifyWindow);
  // The first "PX_*.DLL" of the folder, or empty.
  std::string FindPluginDll(const char* prefix);
  // Names in folder whose upper-cased form contains the upper-cased pattern.
  static std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern);
  // Unloads the plug-in and destroys the host (after the request thread ended).
  void Destroy();
  CPluginHost* Host() { return host_.get(); }
  // The file loaded or tried: a bare name.
  const std::string& PluginFile() const { return pluginFile_; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::unique_ptr<CPluginHost> host_;
  std::string pluginFile_;
};

// Requests to the plug-in host through the object bus (PNL_REQUEST to 2018).
class BusRequestTarget : public RequestTarget {
 public:
  bool Deliver(const imgproc::PluginRequest& request) override;
};

// For the main dialog's window procedure: the plug-in's notifications go to
// the reply queue. True when the message was one of them.
bool RoutePluginNotification(RequestReplyQueues& queues, UINT message, WPARAM wparam, LPARAM lparam);

// The frame event: the named manual-reset event "DecodeEvent", created
// signalled. An event of that name that already exists is used and made
// signalled; when the name is taken by another kind of object, an unnamed
// event serves. A wait on the thread that created the gate (the user-
// interface thread) keeps dispatching its messages.
class NamedFrameGate : public FrameGate {
 public:
  NamedFrameGate();
  ~NamedFrameGate() override;
  bool WaitAndReset(const std::function<bool()>& abandon) override;
  void Signal() override;
  bool IsSignalled() override;
  bool Named() const { return named_; }
  bool Existed() const { return existed_; }

 private:
  HANDLE event_ = nullptr;
  DWORD uiThread_;
  std::mutex takeLock_;
  bool named_ = false;
  bool existed_ = false;
};

// Dispatches the calling thread's waiting messages.
void PumpWaitingMessages();

}  // namespace enhancer
