// sdl/main.cpp -- the game's entry on SDL: the program run on the SDL host.
#include "app/program.h"
#include "platform/sdl/host.h"

int main() { return RunProgram(GetSdlHost()); }
