// connection_deadlines.h -- the score server's deadline lists: open connections in the order their deadlines fall.
#pragma once

#include <cstdint>
#include <vector>

// Connections are named by their slot. Each list gives every connection that joins it the same
// delay (silent ones one, the rest another), so a list stays in deadline order by appending
// alone: the oldest entry of each list is the next to expire, and nothing is ever sorted.
//
// Invariants:
// - a slot is on at most one list at a time;
// - along each list, from oldest to newest, deadlines never fall (Add asserts it).
class CConnectionDeadlines {
 public:
  enum List : std::uint8_t { kSilent = 0, kBusy = 1, kListCount = 2 };

  // Room for slots 0..slots-1, every one off all lists.
  void Reset(int slots);

  // Appends slot to list with its deadline; at must be no earlier than the list's newest deadline.
  void Add(int slot, List list, std::int64_t at);
  // Takes slot off its list; nothing when it is on none.
  void Remove(int slot);

  // The slot that has waited longest on list, or -1 when the list is empty.
  int Oldest(List list) const { return ends_[list].oldest; }
  // The earliest deadline of every list, or -1 when no connection is listed.
  std::int64_t Earliest() const;
  // A slot whose deadline is at or before now, or -1 when none has expired.
  int Expired(std::int64_t now) const;

 private:
  struct Link {
    std::int64_t deadline = 0;
    int older = -1;
    int newer = -1;
    List list = kSilent;
    bool listed = false;
  };
  struct Ends {
    int oldest = -1;
    int newest = -1;
  };

  std::vector<Link> links_;  // by slot
  Ends ends_[kListCount];
};
