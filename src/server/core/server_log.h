// server_log.h -- the score server's start, web and checkpoint lines on standard error, for an operator.
#pragma once

#include <cstdint>
#include <string>

// A database URL fit for a log: any password in it is replaced by "***".
std::string RedactDbUrl(const std::string& url);

// The start line: address, connection bound, store and the schema version it holds (the store has
// just brought the database to it).
void LogServerStart(const std::string& host, std::uint16_t port, int maxConnections, const std::string& dbUrl,
                    int schemaVersion);

// A checkpoint that emptied the SQLite journal, once all of its frames were in the database: started
// over under load, or the file cut (it had fileBytes) after a quiet spell.
void LogJournalRestart(int frames);
void LogJournalTruncate(int frames, long long fileBytes);
// A checkpoint that failed for another reason than the writer or a reader being in its way.
void LogCheckpointFailure(const char* why);
