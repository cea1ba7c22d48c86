// score_socket.h -- the POSIX score transport's socket and server address, and the socket steps
// its polls take; for the transport and its tests, not for the game.
#pragma once

#include <arpa/inet.h>  // htons, for the shared step machine
#include <netinet/in.h>
#include <poll.h>  // POLLIN, POLLOUT: what WaitForScoreSocket waits for

#include <cstddef>
#include <cstdint>

extern int g_socket;  // the socket of the exchange under way, -1 otherwise
extern sockaddr_in g_serverAddr;

// What one step on the socket came to; none of them waits.
enum class ScoreSocketStep {
  kReady,       // the step is over and went well
  kWouldBlock,  // the step goes on: wait on the socket (WaitForScoreSocket), then take it again
  kFailed,      // the step is over and failed
};

// A non-blocking TCP socket into g_socket. Prints "socket : ERRNO" on standard output, the game's
// one diagnostic, and leaves g_socket at -1 when none can be made.
bool OpenScoreSocket();

// Closes g_socket if open and leaves it at -1.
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

// Sleeps until g_socket is ready for events (poll flags) or waitMs pass.
void WaitForScoreSocket(short events, int waitMs);
