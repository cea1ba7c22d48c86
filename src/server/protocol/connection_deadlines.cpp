// connection_deadlines.cpp -- the score server's deadline lists: appending, unlinking, the next to expire.
#include "server/protocol/connection_deadlines.h"

#include <cassert>

// Keeps doubly linked lists of slots threaded through one array indexed by slot, with -1 for no
// neighbour. Add appends at the newest end and Remove unlinks from anywhere, both without a
// search, so the earliest deadline is found by looking only at each list's oldest entry. Reset
// must come first, as it sizes the array.
void CConnectionDeadlines::Reset(int slots) {
  links_.assign(static_cast<std::size_t>(slots), Link{});
  for (Ends& ends : ends_) {
    ends = Ends{};
  }
}

// To renew a deadline, Remove the slot first, then Add it again.
void CConnectionDeadlines::Add(int slot, List list, std::int64_t at) {
  Link& link = links_[static_cast<std::size_t>(slot)];
  Ends& ends = ends_[list];
  assert(!link.listed && "a connection joins a deadline list only when it is on none");
  assert((ends.newest < 0 || links_[static_cast<std::size_t>(ends.newest)].deadline <= at) &&
         "a deadline list must stay in the order its deadlines fall");
  link.deadline = at;
  link.listed = true;
  link.list = list;
  link.older = ends.newest;
  link.newer = -1;
  if (ends.newest >= 0) {
    links_[static_cast<std::size_t>(ends.newest)].newer = slot;
  } else {
    ends.oldest = slot;
  }
  ends.newest = slot;
}

void CConnectionDeadlines::Remove(int slot) {
  Link& link = links_[static_cast<std::size_t>(slot)];
  if (!link.listed) {
    return;
  }
  Ends& ends = ends_[link.list];
  // With 3, 5, 7 listed, removing 5 links 3 and 7 to each other; removing 3 instead makes 5 the
  // oldest.
  if (link.older >= 0) {
    links_[static_cast<std::size_t>(link.older)].newer = link.newer;
  } else {
    ends.oldest = link.newer;
  }
  if (link.newer >= 0) {
    links_[static_cast<std::size_t>(link.newer)].older = link.older;
  } else {
    ends.newest = link.older;
  }
  link.listed = false;
  link.older = -1;
  link.newer = -1;
}

std::int64_t CConnectionDeadlines::Earliest() const {
  std::int64_t earliest = -1;
  for (const Ends& ends : ends_) {
    if (ends.oldest >= 0) {
      const std::int64_t at = links_[static_cast<std::size_t>(ends.oldest)].deadline;
      earliest = earliest < 0 || at < earliest ? at : earliest;
    }
  }
  return earliest;
}

// The slot stays listed, so the caller must Remove it or the next call returns it again. The first
// list with an expired entry wins, even if another's is earlier.
int CConnectionDeadlines::Expired(std::int64_t now) const {
  for (const Ends& ends : ends_) {
    if (ends.oldest >= 0 && links_[static_cast<std::size_t>(ends.oldest)].deadline <= now) {
      return ends.oldest;
    }
  }
  return -1;
}
