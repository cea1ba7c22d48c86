// http_server.h -- the web side: libmicrohttpd on its own threads, answering from read-only connections.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/score_protocol.h"
#include "server/store/leaderboard_reader.h"
#include "server/web/game_files.h"
#include "server/web/page_cache.h"

struct MHD_Daemon;
struct sockaddr_storage;
struct MHD_Connection;

inline constexpr std::uint16_t kDefaultHttpPort = 8370;

// Every bound the web side keeps, so that no client can hold more than its share.
struct HttpConfig {
  std::string host = "127.0.0.1";
  std::uint16_t port = kDefaultHttpPort;
  int threads = 2;                        // each with its own database connection
  unsigned maxConnections = 128;          // further clients wait in the listen queue
  unsigned connectionsPerAddress = 32;
  unsigned idleTimeoutSeconds = 10;       // a connection silent this long is closed
  std::size_t memoryPerConnection = 16 * 1024;  // request line and headers must fit, or 414/431
};

// Opens one more reader on the scores, on a connection of its own; null with *error on failure.
using LeaderboardReaderOpener = std::function<std::unique_ptr<CLeaderboardReader>(std::string* error)>;

// Hands a request that came by POST /api/exchange from the connecting address peer to the score
// server and waits for its answer (CScoreServer::RelayExchange): the reply's length with its
// bytes in reply, 0 for none, -1 when the score server could not take or answer it in time.
using ScoreExchangeRelay =
    std::function<int(const ScoreRequest& request, const sockaddr_storage& peer, std::uint8_t (&reply)[kLongestReply])>;

class CHttpServer {
 public:
  CHttpServer() = default;
  ~CHttpServer();
  CHttpServer(const CHttpServer&) = delete;
  CHttpServer& operator=(const CHttpServer&) = delete;

  // Opens one reader per thread with openReader, binds host:port (0: the kernel picks) and starts
  // serving. Fills *error and returns false when any step fails.
  bool Start(const HttpConfig& config, const LeaderboardReaderOpener& openReader, std::string* error);
  std::uint16_t BoundPort() const { return port_; }
  // Finishes the requests under way and closes every connection; safe to call twice.
  void Stop();
  // Before Start: where POST /api/exchange goes; without it the path is not served (404).
  void SetScoreExchange(ScoreExchangeRelay relay) { exchange_ = std::move(relay); }
  // Before Start: the browser's game to serve under /play/ (it must outlive the server); without
  // it /play is not served (404).
  void SetGameFiles(const CGameFiles* game);

 private:
  friend struct HttpServerAccess;
  // Called on one of libmicrohttpd's threads once a request's headers are in.
  bool Answer(MHD_Connection* connection, const char* url, const char* method);
  // Called on one of libmicrohttpd's threads once an exchange's body is in.
  bool AnswerExchange(MHD_Connection* connection, const ScoreRequest& request);
  // Called on one of libmicrohttpd's threads for a request under /play.
  bool AnswerGame(MHD_Connection* connection, std::string_view url, std::string_view method);
  CLeaderboardReader* TakeReader();
  void ReturnReader(CLeaderboardReader* reader);

  MHD_Daemon* daemon_ = nullptr;
  std::uint16_t port_ = 0;
  std::vector<std::unique_ptr<CLeaderboardReader>> readers_;
  std::vector<CLeaderboardReader*> idle_;
  std::mutex readersMutex_;
  std::condition_variable readerReturned_;
  ScoreExchangeRelay exchange_;
  const CGameFiles* game_ = nullptr;
  CPageCache pageCache_;
};
