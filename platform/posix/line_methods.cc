// The four line variants: serial device, stdio, inherited descriptor, TCP.
// Opening gives every descriptor FD_CLOEXEC so the sysop's shell never inherits
// the caller's line. A serial device is raw 8N1 with CLOCAL (the carrier is read
// from DCD instead) and without HUPCL (releasing the port must not hang up the
// caller, who goes back to the host).
#include "platform/posix/line_methods.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/descriptors.h"
#include "platform/posix/line_syscalls.h"

namespace {
constexpr size_t kTtyChunk = 256;  // what a terminal or pipe that polls writable takes

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// FD_CLOEXEC is the only descriptor flag there is: set, not added to the others.
bool SetCloexec(int fd, std::string* err) {
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) == 0) return true;
  *err = "descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
  return false;
}

long ReadFd(const LineIo& io, uint8_t* buf, size_t n) {
  return TheLineSyscalls().read(io.in_fd, buf, n);
}

// An inherited terminal or pipe may be in blocking mode, and setting O_NONBLOCK
// would change it for the host too. A terminal gets a non-blocking open of the
// driver's own, and a serial device is the driver's own: those take whole buffers,
// as far as they have room. Otherwise ask poll first, and write no more than a
// ready terminal or pipe takes without blocking.
long WriteFd(const LineIo& io, const uint8_t* buf, size_t n) {
  if (io.socket) return TheLineSyscalls().send(io.out_fd, buf, n);
  if (io.own_out_fd >= 0) return TheLineSyscalls().write(io.own_out_fd, buf, n);
  if (io.owned) return TheLineSyscalls().write(io.out_fd, buf, n);
  pollfd p{io.out_fd, POLLOUT, 0};
  if (TheLineSyscalls().poll(&p, 1, 0) == 0) {
    errno = EAGAIN;
    return -1;
  }
  return TheLineSyscalls().write(io.out_fd, buf, n < kTtyChunk ? n : kTtyChunk);
}

// --- serial device ---

speed_t SpeedFromLineByte(uint8_t line_byte) {
  static const speed_t kRates[8] = {B19200, B38400, B300, B600, B1200, B2400, B4800, B9600};
  return kRates[line_byte >> 5];
}

bool MakeRaw(int fd, std::string* err) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    *err = std::string("not a serial device: ") + std::strerror(errno);
    return false;
  }
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~HUPCL;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ApplyLineByte(&t, 0x23);  // 38400 8N1 until function 00h says otherwise
  if (tcsetattr(fd, TCSANOW, &t) == 0) return true;
  *err = std::string("cannot set line mode: ") + std::strerror(errno);
  return false;
}

bool OpenSerial(const LineChoice& choice, uint16_t port, LineIo* io, std::string* err) {
  std::string path = SerialDevicePath(choice, port);
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  if (!MakeRaw(fd, err)) {
    *err = path + ": " + *err;
    close(fd);
    return false;
  }
  *io = LineIo{fd, fd, true, false, false, {}};
  return true;
}

bool SerialCarrier(const LineIo& io) {
  int bits = 0;
  if (ioctl(io.in_fd, TIOCMGET, &bits) != 0) return true;  // cannot tell (a pty)
  return (bits & TIOCM_CD) != 0;
}

void SerialRate(const LineIo& io, uint8_t line_byte) {
  termios t{};
  if (tcgetattr(io.in_fd, &t) != 0) return;
  ApplyLineByte(&t, line_byte);
  tcsetattr(io.in_fd, TCSADRAIN, &t);
}

void SerialDtr(const LineIo& io, bool raise) {
  int bit = TIOCM_DTR;
  ioctl(io.in_fd, raise ? TIOCMBIS : TIOCMBIC, &bit);
}

void SerialPurge(const LineIo& io, int which) {
  tcflush(io.in_fd, which == 0 ? TCIFLUSH : TCOFLUSH);
}

// --- inherited lines ---

// The same terminal opened anew: a description of the driver's own, non-blocking,
// so the host's (blocking or not) stays as it was. -1 when it is no terminal or
// cannot be opened again (no /proc, no permission): then writes ask poll first.
int OpenOwnWriter(int fd) {
  if (!isatty(fd)) return -1;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int own = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return -1;
  if (SameFile(fd, own)) return own;
  close(own);
  return -1;
}

// The door echoes and edits for the caller itself, so a terminal handed over as
// the line must not do it too: raw while the door has it, its mode back after.
void MakeInheritedTerminalRaw(LineIo* io) {
  if (!isatty(io->in_fd) || tcgetattr(io->in_fd, &io->saved_mode) != 0) return;
  termios raw = io->saved_mode;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  io->restore_mode = tcsetattr(io->in_fd, TCSANOW, &raw) == 0;
}

bool OpenStdio(const LineChoice&, uint16_t, LineIo* io, std::string* err) {
  if (!SetCloexec(0, err) || !SetCloexec(1, err)) return false;
  *io = LineIo{0, 1, false, IsSocket(1), false, {}};
  MakeInheritedTerminalRaw(io);
  if (!io->socket) io->own_out_fd = OpenOwnWriter(1);
  return true;
}

bool OpenFd(const LineChoice& choice, uint16_t, LineIo* io, std::string* err) {
  if (!SetCloexec(choice.fd, err)) return false;
  *io = LineIo{choice.fd, choice.fd, false, IsSocket(choice.fd), false, {}};
  if (io->socket) return true;  // never a terminal
  MakeInheritedTerminalRaw(io);
  io->own_out_fd = OpenOwnWriter(choice.fd);
  return true;
}

bool OpenTcp(const LineChoice& choice, uint16_t, LineIo* io, std::string* err) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(choice.host.c_str(), choice.service.c_str(), &hints, &found);
  if (rc != 0) {
    *err = choice.host + ":" + choice.service + ": " + gai_strerror(rc);
    return false;
  }
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    while (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      if (errno == EINTR) continue;
      *err = choice.host + ":" + choice.service + ": " + std::strerror(errno);
      close(fd);
      fd = -1;
      break;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) return false;
  *io = LineIo{fd, fd, true, true, false, {}};
  return true;
}

constexpr LineMethods kSerialMethods = {OpenSerial, ReadFd,    WriteFd,    SerialCarrier,
                                        SerialRate, SerialDtr, SerialPurge};
constexpr LineMethods kStdioMethods = {OpenStdio, ReadFd,  WriteFd, nullptr,
                                       nullptr,   nullptr, nullptr};
constexpr LineMethods kFdMethods = {OpenFd, ReadFd, WriteFd, nullptr, nullptr, nullptr, nullptr};
constexpr LineMethods kTcpMethods = {OpenTcp, ReadFd, WriteFd, nullptr, nullptr, nullptr, nullptr};
}  // namespace

void ApplyLineByte(termios* t, uint8_t line_byte) {
  static const tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  t->c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  t->c_cflag |= kSizes[line_byte & 3];
  if (line_byte & 4) t->c_cflag |= CSTOPB;
  switch ((line_byte >> 3) & 3) {
    case 1: t->c_cflag |= PARENB | PARODD; break;  // odd
    case 3: t->c_cflag |= PARENB; break;           // even
    default: break;                                // none
  }
  cfsetispeed(t, SpeedFromLineByte(line_byte));
  cfsetospeed(t, SpeedFromLineByte(line_byte));
}

void ReleaseLine(LineIo* io) {
  if (io->restore_mode) tcsetattr(io->in_fd, TCSADRAIN, &io->saved_mode);
  io->restore_mode = false;
  if (io->own_out_fd >= 0) close(io->own_out_fd);
  io->own_out_fd = -1;
  if (io->owned) {
    close(io->in_fd);
    if (io->out_fd != io->in_fd) close(io->out_fd);
  }
}

const LineMethods& MethodsFor(LineChoice::Kind kind) {
  switch (kind) {
    case LineChoice::Kind::kStdio: return kStdioMethods;
    case LineChoice::Kind::kFd: return kFdMethods;
    case LineChoice::Kind::kTcp: return kTcpMethods;
    case LineChoice::Kind::kSerial: break;
  }
  return kSerialMethods;
}
