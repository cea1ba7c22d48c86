// server_command.h -- the quolva-server command line: serve and top.
#pragma once

#include <string>

class CHttpServer;

// The whole program behind main: "serve --listen HOST:PORT --db URL", "top --db URL --stage N
// [--limit K]", "--help", "--version". Returns the exit status: 0, 1 when the work failed (the
// address is taken, the database cannot be opened), 2 on a usage error (usage on stderr).
int RunServerCommand(int argc, char** argv);

// Called by "serve --http HOST:PORT" after the store is open: starts the web side with readers of
// the database dbUrl names and logs where it listens. Returns 0, 2 for an address that is not
// HOST:PORT, 1 when it cannot start (logged, with any password in dbUrl masked). playing: the
// server has the browser's game to serve (set on server beforehand), whose address is logged too.
int StartWebSide(const std::string& address, const std::string& dbUrl, CHttpServer* server,
                 bool playing = false);
