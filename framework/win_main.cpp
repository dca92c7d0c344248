// The programs' entry point: hands over to the application object.
#include "framework/win_app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  return framework::FrameworkRunApplication(instance, commandLine, showCommand);
}
