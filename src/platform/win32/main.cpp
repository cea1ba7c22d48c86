// win32/main.cpp -- the game's entry on Windows: the program run on the Win32 host.
#include <windows.h>

#include "app/program.h"
#include "platform/win32/host.h"

// The game takes no command line.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  return RunProgram(GetWin32Host(instance, showCommand));
}
