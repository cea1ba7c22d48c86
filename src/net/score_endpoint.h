// score_endpoint.h -- where exchanges go: the build-time score server, or a test's own server.
#pragma once

#include <cstdint>

// The port of the game's own score server.
inline constexpr std::uint16_t kScorePort = 6370;

// Tests only: send the following exchanges to host:port. nullptr puts back the game's
// own server (the build-time host name, kScorePort).
void SetScoreServerEndpoint(const char* host, std::uint16_t port);
