// Pimora.dll: the image-processing plug-in the enhancer loads at run time. Its
// one export, SetMsgProc, swaps procedure blocks with the host; every later
// call is a numbered code to PanelCommandProc, and every result goes back
// through the host's procedure.
#include <windows.h>

#include <memory>

#include "imgproc/plugin_protocol.h"
#include "imgproc/plugin_worker.h"

namespace imgproc {
namespace {

MsgProcHolder* g_hostSide = nullptr;

// Passes results (and only results) to the host's procedure.
void NotifyHost(uint32_t code, void* a, void* b) {
  if (code != kPnlNtfThumbnail && code != kPnlNtfOriginal && code != kPnlNtfFrame && code != kPnlNtfCurrent) return;
  MsgProcHolder* host = g_hostSide;
  if (host != nullptr && host->proc != nullptr) host->proc(code, a, b);
}

// The panel: owns the worker. Its window and controls come with the filter panel.
class CAdjustPanelDlg {
 public:
  CAdjustPanelDlg()
      : worker_(
            [](uint32_t code, const uint8_t* pixels, const BitmapInfoHeader* header) {
              NotifyHost(code, const_cast<uint8_t*>(pixels), const_cast<BitmapInfoHeader*>(header));
            },
            nullptr) {}

  void Show() {
    if (!shown_) worker_.Start();
    shown_ = true;
  }

  // Closing: the worker may be inside a result the host forwards to this
  // thread with a synchronous message, so this thread's messages are
  // dispatched while it waits.
  void Close() {
    worker_.Stop([] {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    });
  }

  CPluginWorker& Worker() { return worker_; }

 private:
  CPluginWorker worker_;
  bool shown_ = false;
};

CAdjustPanelDlg* g_panel = nullptr;

int32_t PanelCommandProc(uint32_t code, void* a, void* b) {
  switch (code) {
    case kPnlCreate:
      if (g_panel == nullptr) g_panel = new CAdjustPanelDlg();
      break;
    case kPnlShow:
      if (g_panel != nullptr) g_panel->Show();
      break;
    case kPnlEnable:
      break;
    case kPnlRequest:
      if (g_panel != nullptr && a != nullptr) g_panel->Worker().QueueRequest(*static_cast<PluginRequest*>(a));
      break;
    case kPnlGetSettings:
      if (g_panel != nullptr) {
        auto lock = g_panel->Worker().SettingsLock();
        if (a != nullptr) *static_cast<CFilterList**>(a) = g_panel->Worker().Filters();
        if (b != nullptr) *static_cast<FilterSettings**>(b) = g_panel->Worker().Settings();
      }
      break;
    case kPnlDestroy:
      if (g_panel != nullptr) {
        g_panel->Close();
        delete g_panel;
        g_panel = nullptr;
      }
      break;
    default:
      break;  // request codes given directly, results and unknown codes
  }
  return 0;
}

}  // namespace
}  // namespace imgproc

extern "C" __declspec(dllexport) imgproc::MsgProcHolder* SetMsgProc(imgproc::MsgProcHolder* pluginSide,
                                                                    imgproc::MsgProcHolder* hostSide) {
  pluginSide->proc = &imgproc::PanelCommandProc;
  imgproc::g_hostSide = hostSide;
  return pluginSide;
}
