// The player's application object.
#include "player/app/win32/playback_app.h"

namespace {

player::CPlaybackApp theApp;

}  // namespace
