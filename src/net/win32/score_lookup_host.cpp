// win32/score_lookup_host.cpp -- the lookup's host calls on Windows: getaddrinfo on a thread
// nobody joins (with a Winsock start of its own), an auto-reset event to wake the exchange, a
// slim lock over the shared state.
#include "net/score_lookup_host.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace {

// Without an event to wake on, the waiter looks again this often.
constexpr DWORD kFallbackWaitStepMs = 10;

// A lookup may still use these after exit (nothing tears them down; the event is never closed).
SRWLOCK s_lock = SRWLOCK_INIT;
HANDLE s_wake = nullptr;  // made by the first lookup, on the game thread
void (*s_body)() = nullptr;  // the lookup under way (one at a time), set under the lock

DWORD WINAPI RunBody(void*) {
  LockLookupState();
  void (*body)() = s_body;
  UnlockLookupState();
  if (body != nullptr) body();
  return 0;
}

}  // namespace

bool ParseScoreAddress(const char* host, std::uint32_t& out) {
  in_addr address{};
  if (inet_pton(AF_INET, host, &address) != 1) return false;
  out = address.s_addr;
  return true;
}

void ResolveScoreHost(const char* host, ScoreAddresses& out) {
  out.count = 0;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return;
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) == 0) {
    for (addrinfo* each = found; each != nullptr && out.count < kMaxScoreAddresses;
         each = each->ai_next) {
      if (each->ai_family != AF_INET || each->ai_addrlen < sizeof(sockaddr_in)) continue;
      out.list[out.count++] = reinterpret_cast<const sockaddr_in*>(each->ai_addr)->sin_addr.s_addr;
    }
    freeaddrinfo(found);
  }
  WSACleanup();
}

bool StartDetachedLookup(void (*body)()) {
  if (s_wake == nullptr) s_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  s_body = body;
  HANDLE thread = CreateThread(nullptr, 0, RunBody, nullptr, 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);  // detached: nobody joins it
  return true;
}

void SignalLookupEnd() {
  if (s_wake != nullptr) SetEvent(s_wake);
}

void WaitForLookupEnd(int waitMs) {
  const DWORD wait = static_cast<DWORD>(std::max(0, waitMs));
  if (s_wake == nullptr) {
    Sleep(std::min(wait, kFallbackWaitStepMs));
    return;
  }
  WaitForSingleObject(s_wake, wait);
}

void LockLookupState() { AcquireSRWLockExclusive(&s_lock); }
void UnlockLookupState() { ReleaseSRWLockExclusive(&s_lock); }
