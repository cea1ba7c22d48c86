// score_client_tool.cpp -- test helper: the game's own score client on the command line, for the browser test.
//   score_client_tool PORT hello            prints the id the server gave
//   score_client_tool PORT clear ID STAGE TIME   prints the number the game would show (-7: no reply)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/score_endpoint.h"
#include "net/score_report.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: score_client_tool PORT hello | clear ID STAGE TIME\n", stderr);
    return 2;
  }
  SetScoreServerEndpoint("127.0.0.1", static_cast<std::uint16_t>(std::atoi(argv[1])));
  const std::string command = argv[2];
  if (command == "hello") {
    g_userId = 0;
    g_requestKind = 0;
    ExchangeWithScoreServer();
    std::printf("%u\n", static_cast<unsigned>(g_userId));
    return g_userId != 0 ? 0 : 1;
  }
  if (command == "clear" && argc == 6) {
    g_userId = static_cast<std::uint16_t>(std::atoi(argv[3]));
    g_clearedStage = static_cast<std::int16_t>(std::atoi(argv[4]));
    g_clearTime = static_cast<std::uint16_t>(std::atoi(argv[5]));
    g_nextStage = static_cast<std::int16_t>(g_clearedStage % 14 + 1);
    g_serverNumber = -7;
    g_requestKind = 1;
    ExchangeWithScoreServer();
    std::printf("%d\n", g_serverNumber);
    return g_serverNumber != -7 ? 0 : 1;
  }
  std::fputs("usage: score_client_tool PORT hello | clear ID STAGE TIME\n", stderr);
  return 2;
}
