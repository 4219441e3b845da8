// The record-lock system call behind PosixDos::RegionLock and ReadLockRegion, and the
// pause between tries of a shared lock, replaceable so a test can reach the paths a
// real kernel seldom takes (EINTR, a kernel without open-file-description locks) and
// step a writer along while a reader waits for it.
#pragma once
#include <cstdint>

struct flock;

/// Has the shape of fcntl(fd, cmd, fl) for the lock commands.
using LockSyscall = int (*)(int fd, int cmd, struct flock* fl);

/// Replaces the system call; null puts back the real fcntl. Returns the one before.
LockSyscall SetLockSyscall(LockSyscall fn);

/// Sleeps between two tries of a refused shared lock for about ms milliseconds.
using LockPause = void (*)(uint32_t ms);

/// Replaces the pause; null puts back the real sleep. Returns the one before.
LockPause SetLockPause(LockPause fn);
