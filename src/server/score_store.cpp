// score_store.cpp -- picks the score store a database URL names.
#include "server/score_store.h"

#include "server/postgres_store.h"
#include "server/sqlite_store.h"

// Chooses the store by the URL's prefix and returns it already opened, or null on failure, when a
// half-opened store is destroyed on the way out. SQLite gets only what follows the prefix, so
// sqlite:scores.db opens scores.db; PostgreSQL gets the URL whole.
std::unique_ptr<CScoreStore> OpenScoreStore(const std::string& url, std::string* error) {
  constexpr std::string_view kSqlite = "sqlite:";
  if (url.starts_with(kSqlite)) {
    const std::string path = url.substr(kSqlite.size());
    if (path.empty()) {
      *error = "sqlite: needs a file path";
      return nullptr;
    }
    auto store = std::make_unique<CSqliteScoreStore>();
    if (!store->Open(path, error)) {
      return nullptr;
    }
    return store;
  }
  if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
    auto store = std::make_unique<CPostgresScoreStore>();
    if (!store->Open(url, error)) {
      return nullptr;
    }
    return store;
  }
  *error = "database URL must start with sqlite: or postgresql://";
  return nullptr;
}
