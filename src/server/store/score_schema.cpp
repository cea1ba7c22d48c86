// score_schema.cpp -- the migration steps of the score database, with each dialect's words where the two differ.
#include "server/store/score_schema.h"

#include <cassert>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

// The few words the dialects spell differently. A row's time of registering or clearing is
// seconds since 1970 in SQLite and a timestamp in PostgreSQL; a clear's sequence number is
// SQLite's rowid, where PostgreSQL needs a sequence.
struct DialectWords {
  const char* stamp;   // fills "{stamp}"
  const char* serial;  // fills "{serial}"
  const char* bytes;   // fills "{bytes}"
};
constexpr DialectWords kSqliteWords = {"INTEGER NOT NULL", "INTEGER", "BLOB"};
constexpr DialectWords kPostgresWords = {"TIMESTAMPTZ NOT NULL DEFAULT now()", "BIGSERIAL", "BYTEA"};

enum class StepDialects { kBoth, kPostgresOnly };

struct MigrationText {
  StepDialects dialects;
  const char* sql;  // with "{stamp}" and "{serial}" where the dialects' words go
};

// Steps are never edited once shipped: a database of either kind may stand at any version.
constexpr MigrationText kSteps[] = {
    {StepDialects::kBoth,
     "CREATE TABLE players("
     "  id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 65535),"
     "  registered_at {stamp});"
     "CREATE TABLE clears("
     "  seq {serial} PRIMARY KEY,"
     "  player_id INTEGER NOT NULL REFERENCES players(id),"
     "  stage INTEGER NOT NULL CHECK (stage BETWEEN 1 AND 14),"
     "  time INTEGER NOT NULL CHECK (time BETWEEN 0 AND 60000),"
     "  cleared_at {stamp});"
     "CREATE TABLE best_times("
     "  player_id INTEGER NOT NULL REFERENCES players(id),"
     "  stage INTEGER NOT NULL CHECK (stage BETWEEN 1 AND 14),"
     "  time INTEGER NOT NULL CHECK (time BETWEEN 0 AND 60000),"
     "  PRIMARY KEY (player_id, stage));"
     "CREATE INDEX best_times_by_stage ON best_times(stage, time);"},
    // Best times of 0 came from two goals touched in one frame, never from play.
    {StepDialects::kBoth, "DELETE FROM best_times WHERE time = 0;"},

    // Free ids as rows, so that registering takes the lowest one through the primary key instead of
    // searching players for a gap, and two processes claim different ones (FOR UPDATE SKIP LOCKED).
    // Triggers on players keep it the exact complement of players whoever writes there.
    // Servers of the older schema may still be writing: hold them off until the counts and their
    // triggers are in place together.
    {StepDialects::kPostgresOnly,
     "LOCK TABLE players, best_times IN SHARE ROW EXCLUSIVE MODE;"
     "CREATE TABLE free_ids(id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 65535));"
     // Each registration leaves a dead row at the front of the key; vacuum often enough that a
     // claim never steps over many of them.
     "ALTER TABLE free_ids SET (autovacuum_vacuum_threshold = 500, autovacuum_vacuum_scale_factor = 0);"
     "CREATE FUNCTION refill_free_ids() RETURNS void LANGUAGE sql AS $$"
     "  DELETE FROM free_ids;"
     "  INSERT INTO free_ids SELECT g FROM generate_series(1, 65535) g"
     "    WHERE NOT EXISTS (SELECT 1 FROM players WHERE id = g);"
     "$$;"
     "CREATE FUNCTION track_free_id() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
     "  IF TG_OP = 'INSERT' THEN DELETE FROM free_ids WHERE id = NEW.id;"
     "  ELSE INSERT INTO free_ids VALUES (OLD.id) ON CONFLICT DO NOTHING; END IF;"
     "  RETURN NULL; END $$;"
     "SELECT refill_free_ids();"
     // How many best times each stage has at each time, and per span of 256 frames, so that a rank
     // adds at most 234 span rows and 255 time rows instead of counting every faster player.
     // A trigger on best_times keeps both in the writer's transaction, so every process (and any
     // other writer, a migration that deletes rows included) leaves them right.
     "CREATE TABLE best_time_counts("
     "  stage INTEGER NOT NULL, time INTEGER NOT NULL, players INTEGER NOT NULL, PRIMARY KEY (stage, time));"
     "CREATE TABLE best_time_span_counts("
     "  stage INTEGER NOT NULL, span INTEGER NOT NULL, players INTEGER NOT NULL, PRIMARY KEY (stage, span));"
     // Room on every page, so that a count's new version stays beside the old one (a HOT update).
     "ALTER TABLE best_time_counts SET (fillfactor = 70);"
     "ALTER TABLE best_time_span_counts SET (fillfactor = 70);"
     "CREATE FUNCTION recount_best_times() RETURNS void LANGUAGE sql AS $$"
     "  DELETE FROM best_time_counts;"
     "  DELETE FROM best_time_span_counts;"
     // In key order, so that the rows one rank adds up lie on a few pages.
     "  INSERT INTO best_time_counts SELECT stage, time, COUNT(*) FROM best_times GROUP BY stage, time"
     "    ORDER BY stage, time;"
     "  INSERT INTO best_time_span_counts SELECT stage, time / 256, COUNT(*) FROM best_times GROUP BY stage, time / 256"
     "    ORDER BY stage, time / 256;"
     "$$;"
     // Spans before times, and within each the old (slower) row before the new: a best time only
     // falls, so every writer locks count rows in one order and two never wait on each other in a ring.
     "CREATE FUNCTION count_best_time() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
     "  IF TG_OP <> 'INSERT' THEN"
     "    UPDATE best_time_span_counts SET players = players - 1 WHERE stage = OLD.stage AND span = OLD.time / 256;"
     "  END IF;"
     "  IF TG_OP <> 'DELETE' THEN"
     "    INSERT INTO best_time_span_counts VALUES (NEW.stage, NEW.time / 256, 1)"
     "      ON CONFLICT (stage, span) DO UPDATE SET players = best_time_span_counts.players + 1;"
     "  END IF;"
     "  IF TG_OP <> 'INSERT' THEN"
     "    UPDATE best_time_counts SET players = players - 1 WHERE stage = OLD.stage AND time = OLD.time;"
     "  END IF;"
     "  IF TG_OP <> 'DELETE' THEN"
     "    INSERT INTO best_time_counts VALUES (NEW.stage, NEW.time, 1)"
     "      ON CONFLICT (stage, time) DO UPDATE SET players = best_time_counts.players + 1;"
     "  END IF;"
     "  RETURN NULL; END $$;"
     "SELECT recount_best_times();"
     "CREATE TRIGGER players_track_free_ids AFTER INSERT OR DELETE ON players"
     "  FOR EACH ROW EXECUTE FUNCTION track_free_id();"
     "CREATE TRIGGER best_times_counted AFTER INSERT OR DELETE ON best_times"
     "  FOR EACH ROW EXECUTE FUNCTION count_best_time();"
     "CREATE TRIGGER best_times_recounted AFTER UPDATE ON best_times"
     "  FOR EACH ROW WHEN (OLD.stage <> NEW.stage OR OLD.time <> NEW.time) EXECUTE FUNCTION count_best_time();"},

    // A stage's table in its own order (time, then player) straight from the index, so a deep page
    // steps over index entries instead of sorting the whole stage first.
    {StepDialects::kBoth,
     "CREATE INDEX IF NOT EXISTS best_times_by_rank ON best_times(stage, time, player_id);"
     "DROP INDEX IF EXISTS best_times_by_stage;"},
    // Each player's fastest proven clear of a stage with the proof's bytes as they came. A best
    // time is proven when the row here holds the same time.
    {StepDialects::kBoth,
     "CREATE TABLE best_time_proofs("
     "  player_id INTEGER NOT NULL REFERENCES players(id),"
     "  stage INTEGER NOT NULL CHECK (stage BETWEEN 1 AND 14),"
     "  time INTEGER NOT NULL CHECK (time BETWEEN 1 AND 60000),"
     "  proof {bytes} NOT NULL,"
     "  PRIMARY KEY (player_id, stage));"},
};
constexpr int kStepCount = static_cast<int>(std::size(kSteps));

bool HasStep(SqlDialect dialect, int step) {
  return dialect == SqlDialect::kPostgres || kSteps[step].dialects == StepDialects::kBoth;
}

}  // namespace

int SchemaVersion(SqlDialect dialect) {
  int version = 0;
  for (int step = 0; step < kStepCount; ++step) {
    if (HasStep(dialect, step)) {
      version = step + 1;
    }
  }
  return version;
}

std::string MigrationStep(SqlDialect dialect, int step) {
  assert(step >= 0 && step < SchemaVersion(dialect) && "a migration step beyond the dialect's schema");
  if (!HasStep(dialect, step)) {
    return {};
  }
  const DialectWords& words = dialect == SqlDialect::kSqlite ? kSqliteWords : kPostgresWords;
  std::string text = kSteps[step].sql;
  for (const auto& [gap, word] : {std::pair<std::string_view, const char*>{"{stamp}", words.stamp},
                                  std::pair<std::string_view, const char*>{"{serial}", words.serial},
                                  std::pair<std::string_view, const char*>{"{bytes}", words.bytes}}) {
    for (std::size_t at = text.find(gap); at != std::string::npos; at = text.find(gap, at)) {
      text.replace(at, gap.size(), word);
      at += std::string_view(word).size();
    }
  }
  return text;
}
