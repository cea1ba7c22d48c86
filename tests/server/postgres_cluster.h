// postgres_cluster.h -- a throw-away PostgreSQL cluster on a loopback port, for the server's tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server_process.h"

// The directory of initdb and pg_ctl, or empty when PostgreSQL's server is not installed.
std::string FindPostgresBin();

// A cluster in a temp dir. PostgreSQL refuses to run as root, so under root every command runs as
// the unprivileged "postgres" account.
class PostgresCluster {
 public:
  explicit PostgresCluster(std::string bin) : bin_(std::move(bin)) {}
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // durable: every commit synced as in production; otherwise fsync is off, for quick tests.
  bool Start(std::string* why, bool durable = false);
  // A URL of the cluster's default database, as the server's --db takes it.
  std::string Url() const { return UrlOf("postgres"); }
  // A URL of another database in the cluster (one that Sql made with CREATE DATABASE).
  std::string UrlOf(const std::string& database) const {
    return "postgresql://quolva@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }
  const std::string& dir() const { return dir_.path(); }
  // Runs SQL as the database owner, the way an operator would with psql. True on success.
  bool Sql(const std::string& sql);

 private:
  int Run(std::vector<std::string> args);
  std::string Log() const;

  std::string bin_;
  ScratchDir dir_;
  std::vector<std::string> asUser_;
  std::uint16_t port_ = 0;
  bool started_ = false;
};
