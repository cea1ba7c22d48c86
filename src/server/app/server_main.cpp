// server_main.cpp -- entry point of quolva-server.
#include "server/app/server_command.h"

int main(int argc, char** argv) { return RunServerCommand(argc, argv); }
