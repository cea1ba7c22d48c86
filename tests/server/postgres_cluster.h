// postgres_cluster.h -- test helper: a throw-away PostgreSQL cluster on a loopback port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server_process.h"

// The directory of initdb and pg_ctl, or empty when no PostgreSQL server is installed.
std::string FindPostgresBin();

// A port on 127.0.0.1 that nobody listened on a moment ago.
std::uint16_t FreeLoopbackPort();

// A throw-away cluster in a temp dir on a loopback port. PostgreSQL refuses to run as root,
// so under root every command runs as the unprivileged "postgres" account.
class PostgresCluster {
 public:
  explicit PostgresCluster(std::string bin) : bin_(std::move(bin)) {}
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  bool Start(std::string* why);
  std::string Url() const { return UrlOf("postgres"); }
  std::string UrlOf(const std::string& database) const {
    return "postgresql://quolva@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }
  // A fresh, empty database in the cluster, so that tests sharing one cluster start apart.
  bool CreateDatabase(const std::string& name, std::string* why);
  const std::string& dir() const { return dir_.path(); }

 private:
  int Run(std::vector<std::string> args);
  std::string Log() const;

  std::string bin_;
  TempDir dir_;
  std::vector<std::string> asUser_;
  std::uint16_t port_ = 0;
  bool started_ = false;
};
