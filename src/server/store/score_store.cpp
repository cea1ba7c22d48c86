// score_store.cpp -- a database URL taken apart into the kind of store and what it opens.
#include "server/store/score_store.h"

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
