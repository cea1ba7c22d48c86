// score_store.cpp -- picks the score store a database URL names.
#include "server/store/score_store.h"

#include "server/store/postgres/postgres_store.h"
#include "server/store/sqlite/sqlite_store.h"

bool ParseStoreUrl(const std::string& url, StoreUrl* parsed, std::string* error) {
  constexpr std::string_view kSqlite = "sqlite:";
  if (url.starts_with(kSqlite)) {
    if (url.size() == kSqlite.size()) {
      *error = "sqlite: needs a file path";
      return false;
    }
    parsed->dialect = SqlDialect::kSqlite;
    parsed->target = url.substr(kSqlite.size());
    return true;
  }
  if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
    parsed->dialect = SqlDialect::kPostgres;
    parsed->target = url;
    return true;
  }
  *error = "database URL must start with sqlite: or postgresql://";
  return false;
}

std::unique_ptr<CScoreStore> OpenScoreStore(const std::string& url, std::string* error) {
  StoreUrl parsed;
  if (!ParseStoreUrl(url, &parsed, error)) {
    return nullptr;
  }
  if (parsed.dialect == SqlDialect::kSqlite) {
    auto store = std::make_unique<CSqliteScoreStore>();
    if (!store->Open(parsed.target, error)) {
      return nullptr;
    }
    return store;
  }
  auto store = std::make_unique<CPostgresScoreStore>();
  if (!store->Open(parsed.target, error)) {
    return nullptr;
  }
  return store;
}
