// Region locks (DOS function 5Ch) as POSIX record locks on the same byte range.
//
// Open-file-description locks (F_OFD_SETLK) are used where the kernel has them: like
// DOS locks they belong to one open file, so two opens in one process conflict and a
// close elsewhere in the process drops nothing. Without them (EINVAL), classic
// process locks (F_SETLK) serve instead. A lock is exclusive (a write lock) on a
// handle open for writing; a read-only handle can only take a shared read lock.
//
// Answers as DOS gives them: a region another process holds is carry set, AX 33; a
// subfunction other than 0 (lock) and 1 (unlock) is carry set, AX 1. A zero-length
// region covers no byte: nothing is asked of the kernel, and the answer is success
// for an open handle (carry set, AX 6 for a closed one). So the SHARE probe (unlock
// of handle 0, offset 0, length 0) never answers 1: record locks always work here.
//
// The shared locks of today's hosts: ReadLockRegion is a read lock of the same kind
// (Synchronet takes F_RDLCK on each user record it reads, open-file-description locks
// on Linux), ShareLockFile a shared flock (WWIV takes flock on every open). Both try
// without blocking and, while refused, pause and try again until wait_ms is spent:
// a host that holds its lock for longer never holds the door up past that.
#include "platform/posix/dos_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <cerrno>

#include "platform/posix/monotonic.h"
#include "platform/posix/posix_dos.h"

namespace {

constexpr uint16_t kDosSharingBufferExceeded = 36;

int RealFcntl(int fd, int cmd, struct flock* fl) { return fcntl(fd, cmd, fl); }

LockSyscall g_lock_syscall = RealFcntl;

void RealPause(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

LockPause g_lock_pause = RealPause;
#ifdef F_OFD_SETLK
bool g_ofd_unsupported = false;  // learnt once: the kernel refused F_OFD_SETLK
#endif

uint16_t Answer(uint16_t ax, bool refused, bool* carry) {
  *carry = refused;
  return ax;
}

uint16_t DosErrorFromLockErrno(int err) {
  switch (err) {
    case EAGAIN:
    case EACCES:
    case EDEADLK: return kDosLockViolation;
    case EBADF: return kDosInvalidHandle;
    case ENOLCK: return kDosSharingBufferExceeded;
    default: return kDosAccessDenied;
  }
}

short LockType(int fd, uint8_t subfunction) {
  if (subfunction == 1) return F_UNLCK;
  int fl = fcntl(fd, F_GETFL);
  bool writable = fl >= 0 && (fl & O_ACCMODE) != O_RDONLY;
  return writable ? F_WRLCK : F_RDLCK;
}

// One non-blocking request; EINTR retried. Returns 0 or errno.
int Request(int cmd, int fd, struct flock* fl) {
  for (;;) {
    if (g_lock_syscall(fd, cmd, fl) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int SetLock(int fd, struct flock* fl) {
#ifdef F_OFD_SETLK
  if (!g_ofd_unsupported) {
    fl->l_pid = 0;  // required by OFD locks
    int err = Request(F_OFD_SETLK, fd, fl);
    if (err != EINVAL) return err;
    g_ofd_unsupported = true;
  }
#endif
  return Request(F_SETLK, fd, fl);
}

int RegionRequest(int fd, short type, uint32_t start, uint32_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  return SetLock(fd, &fl);
}

int FlockRequest(int fd, int operation) {
  for (;;) {
    if (flock(fd, operation | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno == EWOULDBLOCK ? EAGAIN : errno;
  }
}

bool Refused(int err) { return err == EAGAIN || err == EACCES || err == EDEADLK; }

// Tries until the request is granted, fails for another reason, or wait_ms is spent;
// the pauses grow from 1 ms to 16 ms, so a lock held for a moment costs a moment.
template <typename Try>
uint16_t TryForAWhile(uint32_t wait_ms, Try attempt) {
  const long long deadline = MonotonicMs() + wait_ms;
  uint32_t pause = 1;
  for (;;) {
    const int err = attempt();
    if (err == 0) return kDosOk;
    if (!Refused(err)) return DosErrorFromLockErrno(err);
    const long long left = deadline - MonotonicMs();
    if (left <= 0) return kDosLockViolation;
    g_lock_pause(static_cast<uint32_t>(left < pause ? left : pause));
    if (pause < 16) pause *= 2;
  }
}

}  // namespace

LockPause SetLockPause(LockPause fn) {
  LockPause before = g_lock_pause;
  g_lock_pause = fn ? fn : RealPause;
  return before;
}

LockSyscall SetLockSyscall(LockSyscall fn) {
  LockSyscall before = g_lock_syscall;
  g_lock_syscall = fn ? fn : RealFcntl;
#ifdef F_OFD_SETLK
  g_ofd_unsupported = false;
#endif
  return before;
}

uint16_t PosixDos::RegionLock(FileHandle h, uint8_t subfunction, uint32_t start, uint32_t length,
                              bool* carry) {
  fresh_fd_ = -1;  // what the open saw may be older than a lock waited for
  if (subfunction > 1) return Answer(kDosInvalidFunction, true, carry);
  if (length == 0) {
    // POSIX would read a length of 0 as "to the end of the file and beyond".
    if (fcntl(h, F_GETFD) < 0) return Answer(kDosInvalidHandle, true, carry);
    return Answer(kDosOk, false, carry);
  }
  struct flock fl = {};
  fl.l_type = LockType(h, subfunction);
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  int err = SetLock(h, &fl);
  if (err != 0) return Answer(DosErrorFromLockErrno(err), true, carry);
  return Answer(kDosOk, false, carry);
}

// A closed handle is refused by the lock itself (EBADF); only a request of nothing
// asks whether it is open.
uint16_t PosixDos::ReadLockRegion(FileHandle h, uint32_t start, uint32_t length, uint32_t wait_ms) {
  fresh_fd_ = -1;
  if (length == 0) return fcntl(h, F_GETFD) < 0 ? kDosInvalidHandle : kDosOk;
  return TryForAWhile(wait_ms, [&] { return RegionRequest(h, F_RDLCK, start, length); });
}

uint16_t PosixDos::UnlockRegion(FileHandle h, uint32_t start, uint32_t length) {
  fresh_fd_ = -1;
  if (length == 0) return fcntl(h, F_GETFD) < 0 ? kDosInvalidHandle : kDosOk;
  const int err = RegionRequest(h, F_UNLCK, start, length);
  return err == 0 ? uint16_t{kDosOk} : DosErrorFromLockErrno(err);
}

uint16_t PosixDos::ShareLockFile(FileHandle h, uint32_t wait_ms) {
  fresh_fd_ = -1;
  return TryForAWhile(wait_ms, [&] { return FlockRequest(h, LOCK_SH); });
}

uint16_t PosixDos::UnlockFile(FileHandle h) {
  fresh_fd_ = -1;
  const int err = FlockRequest(h, LOCK_UN);
  return err == 0 ? uint16_t{kDosOk} : DosErrorFromLockErrno(err);
}
