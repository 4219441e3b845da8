// Two things every user of a descriptor needs, written once: a buffer written
// whole, and whether two descriptors reach the same file or device. Both make only
// async-signal-safe calls, so the handlers of fatal signals may use them too.
#pragma once
#include <cstddef>

/// What WriteWhole does when a non-blocking descriptor is full (EAGAIN).
enum class WhenFull {
  kGiveUp,  // a terminal that has stopped reading loses the rest
  kWait,    // poll() until it takes more
};

/// Writes the n bytes of data to fd, again after EINTR. Returns how many were
/// written; when that is short, *error (if given) is the errno of the write that
/// failed, or 0 when a write took nothing (a full disk).
size_t WriteWhole(int fd, const void* data, size_t n, WhenFull full = WhenFull::kGiveUp,
                  int* error = nullptr);

/// Both descriptors reach the same file, socket or device: two character devices
/// (terminals) by their device number, anything else by its device and inode.
bool SameFile(int a, int b);
