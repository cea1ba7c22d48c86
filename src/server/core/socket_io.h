// socket_io.h -- every socket call of the score server: listening, accepting, reading, writing, limits.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

// "127.0.0.1:6370", "localhost:0" or "[::1]:6370" into host and port; false when malformed.
bool ParseListenAddress(const std::string& text, std::string* host, std::uint16_t* port);
// The other way: host and port as ParseListenAddress reads them, an IPv6 host in brackets.
std::string FormatListenAddress(const std::string& host, std::uint16_t port);

// A non-blocking listening TCP socket bound to host:port (port 0: the kernel picks one).
// Returns -1 and fills *error on failure.
int OpenListener(const std::string& host, std::uint16_t port, std::string* error);

// The port a bound socket listens on, 0 when unknown.
std::uint16_t LocalPort(int fd);

// One waiting connection as a non-blocking socket, or -1 with errno (EAGAIN when none waits).
// peer, when given, receives the client's address.
int AcceptClient(int listener, sockaddr_storage* peer = nullptr);

// read/send that retry on EINTR; send never raises SIGPIPE. Results as read(2)/send(2).
ssize_t ReadSome(int fd, void* buffer, std::size_t size);
ssize_t WriteSome(int fd, const void* buffer, std::size_t size);

// Raises the soft limit of open files toward wanted (at most the hard limit); returns the new soft limit.
long RaiseOpenFileLimit(long wanted);
