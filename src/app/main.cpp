// main.cpp -- the game's entry point.
#include "app/program.h"

int main() { return RunProgram(); }
