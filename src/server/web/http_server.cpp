// http_server.cpp -- the web side: libmicrohttpd on its own threads, answering from read-only connections.
#include "server/web/http_server.h"

#include <microhttpd.h>
#include <unistd.h>

#include <string_view>

#include "server/core/server_stats.h"
#include "server/core/socket_io.h"
#include "server/web/web_routes.h"

namespace {

// Pages load only their own stylesheet and script and fetch only their own API.
constexpr const char* kContentPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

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
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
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

  static MHD_Result Handle(void* self, MHD_Connection* connection, const char* url, const char* method,
                           const char*, const char*, std::size_t*, void** state) {
    CHttpServer* server = static_cast<CHttpServer*>(self);
    if (*state == &answerNext) {
      return server->Answer(connection, url, method) ? MHD_YES : MHD_NO;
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
    // A request without a body is answered at the second call, when libmicrohttpd has read all of
    // it and can keep the connection for the page's next poll. One with a body is answered at once:
    // the web side reads no bodies, and libmicrohttpd closes a connection whose body is left unread.
    if (!HasBody(connection)) {
      *state = &answerNext;
      return MHD_YES;
    }
    return server->Answer(connection, url, method) ? MHD_YES : MHD_NO;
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
  const QueryLookup query = [connection](const char* name) {
    return MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name);
  };
  CLeaderboardReader* reader = TakeReader();
  const WebResponse answer = AnswerWebRequest(method, url, query, *reader);
  ReturnReader(reader);
  CountHttpRequest(answer.route, answer.status);
  return QueueAnswer(connection, answer);
}
