// win32/host_events_queue.h -- the events the window procedure hands the message loop: it runs
// inside DispatchMessageW, so what it makes of a message waits here until the loop takes it.
#pragma once

#include "platform/host_events.h"

// The window procedure, on the game thread: queues an event. A full queue drops it; the loop
// empties the queue after every message, so it holds at most a few.
void QueueWindowEvent(HostEventKind kind);
