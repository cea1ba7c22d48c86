// score_socket.h -- the score transport's socket and server address, and the socket steps the
// shared step machine takes; posix/score_socket.cpp (sockets, poll) and win32/score_socket.cpp
// (Winsock) each make them. For the transport and its tests, not for the game.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>  // SOCKET, sockaddr_in, htons, POLLIN and POLLOUT
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>  // htons, for the shared step machine
#include <netinet/in.h>
#include <poll.h>  // POLLIN, POLLOUT: what WaitForScoreSocket waits for
#endif

#include <cstddef>
#include <cstdint>

// The socket of the exchange under way; otherwise -1 (INVALID_SOCKET on Windows), "none" below.
#if defined(_WIN32)
extern SOCKET g_socket;
#else
extern int g_socket;
#endif
extern sockaddr_in g_serverAddr;

// What one step on the socket came to; none of them waits.
enum class ScoreSocketStep {
  kReady,       // the step is over and went well
  kWouldBlock,  // the step goes on: wait on the socket (WaitForScoreSocket), then take it again
  kFailed,      // the step is over and failed
};

// A non-blocking TCP socket into g_socket; on Windows each open socket also holds one
// WSAStartup, given back when it closes. Prints the failure on standard output, the game's one
// diagnostic ("socket : CODE", or Winsock's start-up failure by name), and leaves g_socket at
// none when none can be made.
bool OpenScoreSocket();

// Closes g_socket if open (ending its use of Winsock) and leaves it at none.
void CloseScoreSocket();

// Starts connecting g_socket to g_serverAddr (kWouldBlock: the answer comes to
// CheckScoreConnect once the socket is writable).
ScoreSocketStep StartScoreConnect();
ScoreSocketStep CheckScoreConnect();

// Sends bytes from *sent up to size on g_socket, advancing *sent; kReady once all are out.
// A server that has gone is a kFailed, never a SIGPIPE.
ScoreSocketStep SendOnScoreSocket(const std::uint8_t* bytes, std::size_t size, std::size_t* sent);

// Receives into bytes from *got (buffer of kNetBufferSize), advancing *got, until the reply
// rules say no further byte can change the outcome; kReady then or when the server closes,
// kFailed when the receive fails.
ScoreSocketStep ReceiveOnScoreSocket(std::uint8_t* bytes, std::size_t* got);

// Sleeps until g_socket is ready for events (POLLIN, POLLOUT) or waitMs pass.
void WaitForScoreSocket(short events, int waitMs);
