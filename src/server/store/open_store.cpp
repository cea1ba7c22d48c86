// open_store.cpp -- the store and the readers a database URL names: the one place that knows both backends.
#include "server/store/open_store.h"

#include "server/store/postgres/postgres_leaderboard_reader.h"
#include "server/store/postgres/postgres_store.h"
#include "server/store/sqlite/sqlite_leaderboard_reader.h"
#include "server/store/sqlite/sqlite_store.h"

namespace {

// Opens a store or a reader of type Sqlite or Postgres, whichever the URL names.
template <typename Base, typename Sqlite, typename Postgres, typename... Args>
std::unique_ptr<Base> OpenByUrl(const std::string& url, std::string* error, Args... args) {
  StoreUrl parsed;
  if (!ParseStoreUrl(url, &parsed, error)) {
    return nullptr;
  }
  if (parsed.dialect == SqlDialect::kSqlite) {
    auto opened = std::make_unique<Sqlite>(args...);
    if (!opened->Open(parsed.target, error)) {
      return nullptr;
    }
    return opened;
  }
  auto opened = std::make_unique<Postgres>(args...);
  if (!opened->Open(parsed.target, error)) {
    return nullptr;
  }
  return opened;
}

}  // namespace

std::unique_ptr<CScoreStore> OpenScoreStore(const std::string& url, std::string* error, RankPolicy policy) {
  return OpenByUrl<CScoreStore, CSqliteScoreStore, CPostgresScoreStore>(url, error, policy);
}

std::unique_ptr<CLeaderboardReader> OpenLeaderboardReader(const std::string& url, std::string* error) {
  return OpenByUrl<CLeaderboardReader, CSqliteLeaderboardReader, CPostgresLeaderboardReader>(url, error);
}
