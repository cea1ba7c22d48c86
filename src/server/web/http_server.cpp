// http_server.cpp -- the web side: libmicrohttpd on its own threads, answering from read-only connections.
#include "server/web/http_server.h"

#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "proof/proof_format.h"
#include "server/core/server_stats.h"
#include "server/core/socket_io.h"
#include "server/web/web_pages.h"
#include "server/web/web_routes.h"

namespace {

// Pages load only their own stylesheet and script and fetch only their own API.
constexpr const char* kContentPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The game's page runs its own scripts and compiles its WebAssembly; it fetches its own data and
// posts its own exchanges; the icon is a data: address.
constexpr const char* kGamePolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; connect-src 'self'; "
    "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

const char* CacheControl(WebCaching caching) {
  switch (caching) {
    case WebCaching::kForever:
      return "public, max-age=31536000, immutable";  // a year: what browsers keep at most anyway
    case WebCaching::kRevalidate:
      return "no-cache";
    case WebCaching::kNever:
      break;
  }
  return "no-store";
}

void AddHeaders(MHD_Response* response, const WebResponse& answer) {
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, CacheControl(answer.caching));
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
  MHD_add_response_header(response, "Content-Security-Policy", kContentPolicy);
  if (answer.status == 405) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, answer.route == WebRoute::Exchange ? "POST" : "GET, HEAD");
  }
  if (answer.closeConnection) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  }
}

bool QueueAnswer(MHD_Connection* connection, const WebResponse& answer) {
  MHD_Response* response = MHD_create_response_from_buffer(answer.body.size(), const_cast<char*>(answer.body.data()),
                                                            MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) {
    return false;
  }
  AddHeaders(response, answer);
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  return queued == MHD_YES;
}

// The body of an exchange as it arrives, kept between the calls for its request; one byte beyond
// the longest request (a proof), so that a longer body is seen.
struct ExchangeUpload {
  std::uint8_t body[kProofLongestBytes + 1] = {};
  std::size_t size = 0;
  bool tooLong = false;
};

long long DeclaredLength(MHD_Connection* connection) {
  const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  return length != nullptr ? std::atoll(length) : -1;
}

}  // namespace

// The callbacks libmicrohttpd calls; each request goes to the server it belongs to.
struct HttpServerAccess {
  // What *state points at between the calls for one request. Tags, not objects: nothing is
  // allocated or freed per request.
  static inline char targetClean;
  static inline char targetRefused;
  static inline char answerNext;

  // Called once per request with the target as it came, before libmicrohttpd decodes it (its
  // decoding cuts the path at an escaped NUL): its answer becomes the request's *state. A raw NUL
  // has cut the target already, and libmicrohttpd gives no length to tell.
  static void* VetTarget(void*, const char* uri, MHD_Connection*) {
    return uri != nullptr && !TargetHoldsControlByte(uri) ? &targetClean : &targetRefused;
  }

  // Anything in *state but the tags is an exchange's body on its way in.
  static ExchangeUpload* UploadIn(void* state) {
    return state == &targetClean || state == &targetRefused || state == &answerNext || state == nullptr
               ? nullptr
               : static_cast<ExchangeUpload*>(state);
  }

  static MHD_Result Handle(void* self, MHD_Connection* connection, const char* url, const char* method,
                           const char*, const char* upload, std::size_t* uploadSize, void** state) {
    CHttpServer* server = static_cast<CHttpServer*>(self);
    if (*state == &answerNext) {
      return server->Answer(connection, url, method) ? MHD_YES : MHD_NO;
    }
    if (ExchangeUpload* body = UploadIn(*state)) {
      return TakeExchangeBody(server, connection, method, upload, uploadSize, body);
    }
    // The first call, with the headers in. A target nobody vetted is refused with the bad ones.
    HeaderTally headers;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &CountHeader, &headers);
    const char* refusal = WebRequestRefusal(*state != &targetClean, headers);
    if (refusal != nullptr) {
      const WebResponse answer = RefuseWebRequest(url, refusal);
      CountHttpRequest(answer.route, answer.status);
      return QueueAnswer(connection, answer) ? MHD_YES : MHD_NO;
    }
    if (server->exchange_ && std::string_view(url) == kExchangePath) {
      return StartExchange(connection, method, state);
    }
    // A request without a body is answered at the second call, when libmicrohttpd has read all of
    // it and can keep the connection for the page's next poll. One with a body is answered at once:
    // the web side reads no bodies, and libmicrohttpd closes a connection whose body is left unread.
    if (!HasBody(connection)) {
      *state = &answerNext;
      return MHD_YES;
    }
    return server->Answer(connection, url, method) ? MHD_YES : MHD_NO;
  }

  // The headers of an exchange: refused at once when they say it cannot be one, else its body is
  // read, whatever it holds, up to one byte past the longest request.
  static MHD_Result StartExchange(MHD_Connection* connection, const char* method, void** state) {
    const ExchangeVerdict verdict = CheckExchangeRequest(
        method, MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE),
        DeclaredLength(connection), nullptr, 0, false);
    if (verdict.status != 0) {
      CountHttpRequest(WebRoute::Exchange, verdict.status);
      return QueueAnswer(connection, verdict.refusal) ? MHD_YES : MHD_NO;
    }
    *state = new ExchangeUpload;
    return MHD_YES;
  }

  static MHD_Result TakeExchangeBody(CHttpServer* server, MHD_Connection* connection, const char* method,
                                     const char* upload, std::size_t* uploadSize, ExchangeUpload* body) {
    if (*uploadSize > 0) {
      const std::size_t room = sizeof body->body - body->size;
      const std::size_t take = *uploadSize < room ? *uploadSize : room;
      std::memcpy(body->body + body->size, upload, take);
      body->size += take;
      body->tooLong = body->tooLong || take < *uploadSize;
      *uploadSize = 0;
      return MHD_YES;
    }
    const ExchangeVerdict verdict = CheckExchangeRequest(
        method, MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE),
        DeclaredLength(connection), body->body, body->size, body->tooLong);
    if (verdict.status != 0) {
      CountHttpRequest(WebRoute::Exchange, verdict.status);
      return QueueAnswer(connection, verdict.refusal) ? MHD_YES : MHD_NO;
    }
    return server->AnswerExchange(connection, verdict.request) ? MHD_YES : MHD_NO;
  }

  // The request is over (answered, or its connection gone): an exchange's body goes with it.
  static void Completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    delete UploadIn(*state);
    *state = nullptr;
  }

  static bool HasBody(MHD_Connection* connection) {
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    return (length != nullptr && std::string_view(length) != "0") ||
           MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
  }

  static MHD_Result CountHeader(void* headers, MHD_ValueKind, const char* name, const char*) {
    if (name != nullptr) {
      TallyHeader(name, static_cast<HeaderTally*>(headers));
    }
    return MHD_YES;
  }
};

CHttpServer::~CHttpServer() { Stop(); }

void CHttpServer::SetGameFiles(const CGameFiles* game) {
  game_ = game;
  SetPagesLinkToGame(game != nullptr);
}

bool CHttpServer::Start(const HttpConfig& config, const LeaderboardReaderOpener& openReader, std::string* error) {
  for (int i = 0; i < config.threads; ++i) {
    std::unique_ptr<CLeaderboardReader> reader = openReader(error);
    if (!reader) {
      return false;
    }
    idle_.push_back(reader.get());
    readers_.push_back(std::move(reader));
  }
  const int listener = OpenListener(config.host, config.port, error);
  if (listener < 0) {
    *error = "web side: " + *error;
    return false;
  }
  port_ = LocalPort(listener);
  daemon_ = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr,
      &HttpServerAccess::Handle, this,
      MHD_OPTION_URI_LOG_CALLBACK, &HttpServerAccess::VetTarget, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, &HttpServerAccess::Completed, nullptr,
      MHD_OPTION_LISTEN_SOCKET, listener,
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(config.threads),
      MHD_OPTION_CONNECTION_LIMIT, config.maxConnections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, config.connectionsPerAddress,
      MHD_OPTION_CONNECTION_TIMEOUT, config.idleTimeoutSeconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, config.memoryPerConnection,
      MHD_OPTION_END);
  if (daemon_ == nullptr) {
    close(listener);
    *error = "web side: libmicrohttpd did not start";
    return false;
  }
  return true;
}

void CHttpServer::Stop() {
  if (daemon_ != nullptr) {
    MHD_stop_daemon(daemon_);  // also closes the listening socket
    daemon_ = nullptr;
  }
}

CLeaderboardReader* CHttpServer::TakeReader() {
  std::unique_lock<std::mutex> lock(readersMutex_);
  // As many readers as threads, and a thread answers one request at a time: this rarely waits.
  readerReturned_.wait(lock, [this] { return !idle_.empty(); });
  CLeaderboardReader* reader = idle_.back();
  idle_.pop_back();
  return reader;
}

void CHttpServer::ReturnReader(CLeaderboardReader* reader) {
  {
    std::lock_guard<std::mutex> lock(readersMutex_);
    idle_.push_back(reader);
  }
  readerReturned_.notify_one();
}

bool CHttpServer::Answer(MHD_Connection* connection, const char* url, const char* method) {
  if (game_ != nullptr && (std::string_view(url) == kPlayPath || std::string_view(url).starts_with("/play/"))) {
    return AnswerGame(connection, url, method);
  }
  const QueryLookup query = [connection](const char* name) {
    return MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name);
  };
  CLeaderboardReader* reader = TakeReader();
  const WebResponse answer = AnswerWebRequest(method, url, query, *reader, &pageCache_);
  ReturnReader(reader);
  CountHttpRequest(answer.route, answer.status);
  return QueueAnswer(connection, answer);
}

// Only the connecting address counts for the score server's limits: a header naming another is
// the client's own word.
bool CHttpServer::AnswerExchange(MHD_Connection* connection, const ScoreRequest& request) {
  sockaddr_storage peer{};
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info != nullptr && info->client_addr != nullptr) {
    const sockaddr* address = info->client_addr;
    const std::size_t size = address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    std::memcpy(&peer, address, size);
  }
  std::uint8_t reply[kLongestReply] = {};
  const int length = exchange_(request, peer, reply);
  const WebResponse answer = ExchangeAnswer(reply, length);
  CountHttpRequest(answer.route, answer.status);
  return QueueAnswer(connection, answer);
}

// The game's files as they are, or gzipped for a browser that takes it; every one is asked for
// again at each load (its name does not change with its bytes) and answered 304 when its tag did
// not change.
bool CHttpServer::AnswerGame(MHD_Connection* connection, std::string_view url, std::string_view method) {
  WebResponse refusal;
  refusal.route = WebRoute::Play;
  refusal.contentType = "text/plain; charset=utf-8";
  if (method != "GET" && method != "HEAD") {
    refusal.status = 405;
    refusal.body = "the game is read with GET\n";
  } else if (url == kPlayPath) {
    // The page names its files relative to itself, so it lives at /play/.
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) return false;
    MHD_add_response_header(response, MHD_HTTP_HEADER_LOCATION, "/play/");
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_MOVED_PERMANENTLY, response);
    MHD_destroy_response(response);
    CountHttpRequest(WebRoute::Play, 301);
    return queued == MHD_YES;
  }
  const GameFile* file = refusal.status == 200 ? game_->Find(url) : nullptr;
  if (refusal.status == 200 && file == nullptr) {
    refusal.status = 404;
    refusal.body = "no such file of the game\n";
  }
  if (file == nullptr) {
    CountHttpRequest(WebRoute::Play, refusal.status);
    return QueueAnswer(connection, refusal);
  }
  const char* asked = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
  const bool unchanged = asked != nullptr && file->etag == asked;
  const bool gzip = !unchanged && !file->gzipped.empty() &&
                    AcceptsGzip(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING));
  const std::string& body = gzip ? file->gzipped : file->body;
  // The bytes live as long as the game files, which outlive the server.
  MHD_Response* response = MHD_create_response_from_buffer(unchanged ? 0 : body.size(),
                                                            unchanged ? nullptr : const_cast<char*>(body.data()),
                                                            MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) return false;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, file->contentType);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
  MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, file->etag.c_str());
  MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, "Accept-Encoding");
  if (gzip) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
  MHD_add_response_header(response, "Content-Security-Policy", kGamePolicy);
  const unsigned status = unchanged ? MHD_HTTP_NOT_MODIFIED : MHD_HTTP_OK;
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  CountHttpRequest(WebRoute::Play, static_cast<int>(status));
  return queued == MHD_YES;
}
