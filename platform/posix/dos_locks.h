// The record-lock system call behind PosixDos::RegionLock, replaceable so a test can
// reach the paths a real kernel seldom takes (EINTR, a kernel without
// open-file-description locks).
#pragma once

struct flock;

/// Has the shape of fcntl(fd, cmd, fl) for the lock commands.
using LockSyscall = int (*)(int fd, int cmd, struct flock* fl);

/// Replaces the system call; null puts back the real fcntl. Returns the one before.
LockSyscall SetLockSyscall(LockSyscall fn);
