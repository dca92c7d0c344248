#include "player/app/win32/display_mode.h"

namespace player {

void DisplayMode::SwitchTo(int width, int height) {
  saved_ = DEVMODEA{};
  saved_.dmSize = sizeof saved_;
  if (!::EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &saved_)) return;
  if (static_cast<int>(saved_.dmPelsWidth) == width && static_cast<int>(saved_.dmPelsHeight) == height) return;
  DEVMODEA wanted = saved_;
  wanted.dmPelsWidth = static_cast<DWORD>(width);
  wanted.dmPelsHeight = static_cast<DWORD>(height);
  wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  switched_ = ::ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

void DisplayMode::Restore() {
  if (!switched_) return;
  // Back to the mode kept in the registry, which the temporary switch left alone.
  ::ChangeDisplaySettingsA(nullptr, 0);
  switched_ = false;
}

}  // namespace player
