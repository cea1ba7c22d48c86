// win32/score_socket.h -- the Winsock score transport's socket and server address, and the socket
// steps the shared step machine takes; the same calls as posix/score_socket.h.
#pragma once

#include <winsock2.h>  // SOCKET, sockaddr_in, htons, POLLIN and POLLOUT
#include <ws2tcpip.h>

#include <cstddef>
#include <cstdint>

extern SOCKET g_socket;  // the socket of the exchange under way, INVALID_SOCKET otherwise
extern sockaddr_in g_serverAddr;

// What one step on the socket came to; none of them waits.
enum class ScoreSocketStep {
  kReady,       // the step is over and went well
  kWouldBlock,  // the step goes on: wait on the socket (WaitForScoreSocket), then take it again
  kFailed,      // the step is over and failed
};

// Starts Winsock for this socket (each open socket holds one WSAStartup, given back when it
// closes) and makes a non-blocking TCP socket into g_socket. Prints the start-up failure's name,
// or "socket : CODE", on standard output and leaves g_socket invalid when none can be made.
bool OpenScoreSocket();

// Closes g_socket if open, ends its use of Winsock and leaves g_socket invalid.
void CloseScoreSocket();

// Starts connecting g_socket to g_serverAddr (kWouldBlock: the answer comes to
// CheckScoreConnect once the socket is writable).
ScoreSocketStep StartScoreConnect();
ScoreSocketStep CheckScoreConnect();

// Sends bytes from *sent up to size on g_socket, advancing *sent; kReady once all are out.
ScoreSocketStep SendOnScoreSocket(const std::uint8_t* bytes, std::size_t size, std::size_t* sent);

// Receives into bytes from *got (buffer of kNetBufferSize), advancing *got, until the reply
// rules say no further byte can change the outcome; kReady then or when the server closes,
// kFailed when the receive fails.
ScoreSocketStep ReceiveOnScoreSocket(std::uint8_t* bytes, std::size_t* got);

// Sleeps until g_socket is ready for events (POLLIN, POLLOUT) or waitMs pass.
void WaitForScoreSocket(short events, int waitMs);
