// server_log.cpp -- the score server's start, web and checkpoint lines on standard error, for an operator.
#include "server/core/server_log.h"

#include <cstdio>

#include "server/core/socket_io.h"

// Formats the operator's log lines and writes them to stderr, flushing each one at once. The start
// line passes its database URL through the redaction here, which works on a copy and masks a
// password both between the user name and the host and in the query parameters. The other lines
// take only numbers or a reason text and print them as given.
std::string RedactDbUrl(const std::string& url) {
  std::string out = url;
  const std::size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const std::size_t at = out.find('@', scheme + 3);
    const std::size_t colon = out.find(':', scheme + 3);
    if (at != std::string::npos && colon != std::string::npos && colon < at) {
      out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // libpq also takes the password as a parameter: ...?password=secret&...
  for (std::size_t key = out.find("password="); key != std::string::npos; key = out.find("password=", key + 1)) {
    // 9 is the length of "password=". The value runs to the next '&' or to the end of the string,
    // and the search resumes after this key, so repeated parameters are masked too.
    const std::size_t value = key + 9;
    const std::size_t end = out.find('&', value);
    out.replace(value, (end == std::string::npos ? out.size() : end) - value, "***");
  }
  return out;
}

void LogServerStart(const std::string& host, std::uint16_t port, int maxConnections, const std::string& dbUrl,
                    int schemaVersion) {
  std::fprintf(stderr, "quolva-server: listening on %s, up to %d connections, scores in %s, schema version %d\n",
               FormatListenAddress(host, port).c_str(), maxConnections, RedactDbUrl(dbUrl).c_str(), schemaVersion);
  std::fflush(stderr);
}

void LogJournalRestart(int frames) {
  std::fprintf(stderr, "quolva-server: checkpoint moved the journal's %d frames into the database and started it over\n",
               frames);
  std::fflush(stderr);
}

void LogJournalTruncate(int frames, long long fileBytes) {
  // Megabytes are decimal here: 2500000 bytes print as 2.5 MB.
  std::fprintf(stderr,
               "quolva-server: checkpoint moved the journal's %d frames into the database and truncated it (%.1f MB) "
               "after a quiet spell\n",
               frames, static_cast<double>(fileBytes) / 1e6);
  std::fflush(stderr);
}

void LogCheckpointFailure(const char* why) {
  std::fprintf(stderr, "quolva-server: checkpoint failed: %s\n", why);
  std::fflush(stderr);
}
