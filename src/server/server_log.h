// server_log.h -- the score server's start and web lines on standard error, for an operator.
#pragma once

#include <cstdint>
#include <string>

// A database URL fit for a log: any password in it is replaced by "***".
std::string RedactDbUrl(const std::string& url);

// The start line: address, connection bound, store and the schema version it holds.
void LogServerStart(const std::string& host, std::uint16_t port, int maxConnections, const std::string& dbUrl);
