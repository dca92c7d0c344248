// Pimora.dll: the image-processing plug-in the enhancer loads at run time. Its
// one export, SetMsgProc, swaps procedure blocks with the host; every later
// call is a numbered code to PanelCommandProc, and every result goes back
// through the host's procedure.
#include <windows.h>

#include <memory>

#include "imgproc/plugin_protocol.h"
#include "imgproc/plugin_worker.h"
#include "imgproc/win32/adjust_panel_dlg.h"

namespace imgproc {
namespace {

MsgProcHolder* g_hostSide = nullptr;

// Passes results (and only results) to the host's procedure.
void NotifyHost(uint32_t code, void* a, void* b) {
  if (code != kPnlNtfThumbnail && code != kPnlNtfOriginal && code != kPnlNtfFrame && code != kPnlNtfCurrent) return;
  MsgProcHolder* host = g_hostSide;
  if (host != nullptr && host->proc != nullptr) host->proc(code, a, b);
}

CAdjustPanelDlg* g_panel = nullptr;

void SendResult(uint32_t code, const uint8_t* pixels, const BitmapInfoHeader* header) {
  NotifyHost(code, const_cast<uint8_t*>(pixels), const_cast<BitmapInfoHeader*>(header));
}

int32_t PanelCommandProc(uint32_t code, void* a, void* b) {
  switch (code) {
    // The panel's dialog template, strings and window classes are this
    // module's own: the class library looks them up in the module it is
    // linked into, whatever the host has made current.
    case kPnlCreate:
      if (g_panel == nullptr) g_panel = new CAdjustPanelDlg(&SendResult);
      break;
    case kPnlShow:
      if (g_panel != nullptr && a != nullptr && b != nullptr) {
        g_panel->Show(*static_cast<RECT*>(a), *static_cast<HWND*>(b));
      }
      break;
    case kPnlEnable:
      if (g_panel != nullptr && a != nullptr) g_panel->EnablePanel(*static_cast<int*>(a) != 0);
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
        g_panel->CloseWindow();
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
