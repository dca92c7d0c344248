// CAdjustPanelDlg: the plug-in's filter panel, a skinned child dialog the host
// embeds in its window. Five bitmap sliders with -/+ buttons and value texts,
// check boxes for gray, normalize, equalize and deinterlace with its two modes,
// the filter list with Sharpen, Noise Reduce, Undo and Default, and tooltips.
// It owns the worker (and with it the settings and the filter list the worker
// applies); every change of a control asks the worker for a new pass.
//
// Skin bitmaps come from the host's skin library (QNRes.dll), places from the
// host's layout file (QNlayout.bin), texts from the host's language file with
// this library's string table as fallback; all beside the host program.
#pragma once
#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "enhancer/win32/skin_button.h"
#include "enhancer/win32/skin_paint.h"
#include "enhancer/win32/xslider_ctrl.h"
#include "framework/dialog.h"
#include "framework/gdi.h"
#include "imgproc/panel_rules.h"
#include "imgproc/plugin_worker.h"

namespace imgproc {

class CAdjustPanelDlg : public framework::CDialog {
 public:
  // Loads the skin library; when it is missing the user is told and the panel
  // works without bitmaps. `sink` receives every result of the worker.
  explicit CAdjustPanelDlg(ResultSink sink);
  ~CAdjustPanelDlg() override;

  // PNL_SHOW: makes the window (once) as a child of `parent` at `rect`, which
  // starts the worker, and shows it when hidden.
  void Show(const RECT& rect, HWND parent);
  // PNL_ENABLE.
  void EnablePanel(bool enable);
  // PNL_DESTROY's part: closes the window (stopping the worker) and destroys it.
  void CloseWindow();

  CPluginWorker& Worker() { return worker_; }

  // Called on the user-interface thread (the worker reaches them through
  // messages to the window).
  void ResetSettings();
  void RefreshControls();
  void EnableControls(bool on);

 protected:
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnOK() override {}
  void OnCancel() override {}

  void OnPaint();
  BOOL OnEraseBkgnd(HDC dc);
  void OnClose();
  void OnDestroy();
  void OnLButtonDown(UINT flags, POINT point);
  void OnLButtonUp(UINT flags, POINT point);
  void OnMouseMove(UINT flags, POINT point);
  void OnHScroll(UINT code, UINT position, HWND slider);
  HBRUSH OnCtlColor(HDC dc, HWND control, UINT kind);
  LRESULT OnWorkerRefresh(WPARAM, LPARAM);
  LRESULT OnWorkerEnable(WPARAM, LPARAM);
  LRESULT OnWorkerDeinterlace(WPARAM box, LPARAM modes);
  void OnListSetFocus(NMHDR* header, LRESULT* result);

  DECLARE_MESSAGE_MAP()

 private:
  class WindowHooks;

  bool LoadLayout();
  bool ReadLayoutRect(const char* section, const char* key, RECT* rect);
  const RECT& Place(const char* key) const;
  void AddToolTips();
  void StartWorker();
  void StopWorker(const std::function<void()>& pump = {});

  // Control handlers.
  void OnStep(Adjustment adjustment, int step);
  void OnCheckBoxes();
  void OnDeinterlaceBox();
  void OnMode(int mode);
  void OnAddFilter(int type);
  void OnUndo();
  void OnDefault();
  void RebuildFilterRows(const std::vector<FilterNode>& nodes);
  void RedrawValue(Adjustment adjustment);
  void RedrawValues();
  void AskForPass() { worker_.RequestPass(); }
  bool Checked(int id) const;
  void SetChecked(int id, bool on);
  std::string Text(const char* section, const char* key, unsigned id) const;
  void ShowMessage(const std::string& text, UINT icon);

  std::unique_ptr<WindowHooks> hooks_;
  CPluginWorker worker_;

  std::string hostFolder_;
  HMODULE skin_ = nullptr;
  std::map<std::string, RECT> places_;
  bool layoutMessageShown_ = false;

  std::array<enhancer::CXSliderCtrl, kAdjustmentCount> sliders_;
  // The ten -/+ buttons first (brightness -, +, contrast -, + ...), then
  // Sharpen, Noise Reduce, Undo, Default.
  std::array<enhancer::CSkinButton, 14> buttons_;
  enhancer::CSkinButton& Button(int id);

  HWND tooltip_ = nullptr;
  HWND list_ = nullptr;
  bool created_ = false;

  // Drawing resources, made once the window exists.
  enhancer::SkinBitmap background_;
  std::array<enhancer::SkinBitmap, kAdjustmentCount> tracks_;
  framework::GdiObject<HFONT> valueFont_;
  framework::Brush backgroundBrush_;
};

}  // namespace imgproc
