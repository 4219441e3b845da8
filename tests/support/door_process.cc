// Starting the child and playing its caller. Every child is started by one
// routine, Spawn: posix_spawn shares the caller's memory until the exec instead of
// copying it, so the child's CPU time is the program's own even when the caller is
// a big process with many threads; only a limit on the child's address space,
// which posix_spawn cannot set, takes fork. The parent reads the line into the
// sinks, the window Expect searches and, when asked, everything received.
#include "tests/support/door_process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace test_support {

namespace {

constexpr int kChildLineFd = 5;  // the socket's number in the door
constexpr int kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr int kTtype = 24;
constexpr const char* kTelnetClient = "/usr/bin/telnet";
constexpr int kAcceptTimeoutMs = 10000;
constexpr size_t kWindowKeep = 4096;

using Clock = std::chrono::steady_clock;

using Environment = std::map<std::string, std::string>;

// The test's own environment less what would steer the door or name a host.
Environment InheritedEnvironment() {
  Environment env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    if (eq == std::string::npos) continue;
    std::string key = kv.substr(0, eq);
    if (key.rfind("PARDAVEL_", 0) == 0 || key == "RA" || key == "USESHARE" || key == "ComSpec" ||
        key == "COMSPEC") {
      continue;
    }
    env[key] = kv.substr(eq + 1);
  }
  return env;
}

// Over env, each of over's values; an empty value removes the variable.
void Overlay(const Environment& over, Environment* env) {
  for (const auto& [k, v] : over) {
    if (v.empty()) {
      env->erase(k);
    } else {
      (*env)[k] = v;
    }
  }
}

std::vector<std::string> EnvStrings(const Environment& env) {
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

bool MakePty(int* master, int* slave, int rows, int cols, bool raw, std::string* err) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (openpty(master, slave, nullptr, nullptr, &ws) != 0) {
    *err = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  if (raw) {
    termios t{};
    tcgetattr(*slave, &t);
    cfmakeraw(&t);
    tcsetattr(*slave, TCSANOW, &t);
  }
  fcntl(*master, F_SETFD, FD_CLOEXEC);
  fcntl(*slave, F_SETFD, FD_CLOEXEC);
  return true;
}

// The environment for the telnet client: the test's own, with the terminal it
// runs in (a VT-family one, as libvterm is).
std::vector<std::string> ClientEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::string_view(*e).rfind("TERM=", 0) != 0) env.emplace_back(*e);
  }
  env.emplace_back("TERM=xterm-256color");
  return env;
}

// A listener on a free loopback port; -1 with *err on failure.
int LoopbackListener(int* port, std::string* err) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, 1) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    *err = std::string("loopback listener: ") + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// Both ends of a TCP connection on the loopback interface, as a host's socket to
// its caller (or Synchronet's passthru socket) is; false with *err on failure.
bool LoopbackPair(int* ours, int* theirs, std::string* err) {
  int port = 0;
  const int listener = LoopbackListener(&port, err);
  if (listener < 0) return false;
  const int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = out >= 0 && connect(out, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  const int in = ok ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  close(listener);
  if (in < 0) {
    *err = std::string("loopback connection: ") + std::strerror(errno);
    if (out >= 0) close(out);
    return false;
  }
  *ours = out;
  *theirs = in;
  return true;
}

// A socket pair, or a loopback connection; false with *err on failure.
bool SocketPair(bool loopback, int* ours, int* theirs, std::string* err) {
  if (loopback) return LoopbackPair(ours, theirs, err);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    *err = std::string("socketpair: ") + std::strerror(errno);
    return false;
  }
  *ours = sv[0];
  *theirs = sv[1];
  return true;
}

// What the child wrote on a descriptor of the host's so far, without waiting.
void ReadWaiting(int fd, std::string* out) {
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
}

// A terminal that stopped reading long ago: its buffer is full before the door starts.
void FillUntilFull(int slave_fd) {
  fcntl(slave_fd, F_SETFL, fcntl(slave_fd, F_GETFL) | O_NONBLOCK);
  const std::string chunk(4096, '.');
  for (int i = 0; i < 1 << 16; ++i) {
    if (write(slave_fd, chunk.data(), chunk.size()) <= 0) break;
  }
}

// What one child gets: its program, folder, environment and standard streams, its
// line as kChildLineFd, a session of its own (and a controlling terminal in it).
struct SpawnRequest {
  std::string program;
  std::vector<std::string> args;  // after the program's name
  std::string dir;
  Environment env;
  int in_fd = -1, out_fd = -1, err_fd = -1;  // -1: /dev/null
  int line_fd = -1;
  std::string ctty;                              // a terminal to make the controlling one
  size_t address_space = 0;                      // RLIMIT_AS, 0 for none
  bool ignore_sigpipe = false;                   // as a host that ignores it hands it on
  size_t file_size = 0;                          // RLIMIT_FSIZE, 0 for none
  std::vector<std::pair<int, int>> descriptors;  // child's number, the test's (-1: closed)
};

// In a forked child: the set-up posix_spawn gives, then what it is not asked for
// (the descriptors a host leaves, SIGPIPE ignored, the limits). Only
// async-signal-safe calls.
[[noreturn]] void RunForked(const SpawnRequest& s, int null_fd, char** argv, char** envp) {
  setsid();
  if (!s.ctty.empty()) {  // opened by a session leader without one: it becomes its own
    int fd = open(s.ctty.c_str(), O_RDWR);
    if (fd < 0) _exit(126);
    close(fd);
  }
  if (!s.dir.empty() && chdir(s.dir.c_str()) != 0) _exit(127);
  dup2(s.in_fd >= 0 ? s.in_fd : null_fd, 0);
  dup2(s.out_fd >= 0 ? s.out_fd : null_fd, 1);
  dup2(s.err_fd >= 0 ? s.err_fd : null_fd, 2);
  if (s.line_fd >= 0) {
    dup2(s.line_fd, kChildLineFd);
    fcntl(kChildLineFd, F_SETFD, 0);
  }
  for (const auto& [child_fd, parent_fd] : s.descriptors) {
    if (parent_fd < 0) {
      close(child_fd);
    } else {
      dup2(parent_fd, child_fd);
      fcntl(child_fd, F_SETFD, 0);
    }
  }
  if (s.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);  // inherited across execve
  if (s.file_size != 0) {
    rlimit limit{s.file_size, s.file_size};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (s.address_space != 0) {
    rlimit limit{s.address_space, s.address_space};
    setrlimit(RLIMIT_AS, &limit);
  }
  execve(argv[0], argv, envp);
  _exit(127);
}

// The child's pid, or -1 with *err.
pid_t Spawn(const SpawnRequest& s, std::string* err) {
  std::vector<std::string> argv_s{s.program};
  argv_s.insert(argv_s.end(), s.args.begin(), s.args.end());
  std::vector<std::string> env_s = EnvStrings(s.env);
  std::vector<char*> argv = Pointers(argv_s), envp = Pointers(env_s);
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = -1;
  if (s.address_space != 0 || s.ignore_sigpipe || s.file_size != 0 || !s.descriptors.empty()) {
    pid = fork();
    if (pid == 0) RunForked(s, null_fd, argv.data(), envp.data());
    if (pid < 0) *err = std::string("fork: ") + std::strerror(errno);
    close(null_fd);
    return pid;
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The new session comes first, so a terminal opened here becomes its own.
  if (!s.ctty.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, s.ctty.c_str(), O_RDWR, 0);
  }
  if (!s.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, s.dir.c_str());
  // dup2 clears close-on-exec, even onto the same number.
  posix_spawn_file_actions_adddup2(&actions, s.in_fd >= 0 ? s.in_fd : null_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, s.out_fd >= 0 ? s.out_fd : null_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, s.err_fd >= 0 ? s.err_fd : null_fd, 2);
  if (s.line_fd >= 0) posix_spawn_file_actions_adddup2(&actions, s.line_fd, kChildLineFd);
  int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(null_fd);
  if (rc != 0) {
    *err = "spawn " + s.program + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

bool ParseStat(const std::string& text, ProcStat* st) {
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream in(text.substr(close + 1));
  in >> st->state >> st->ppid >> st->pgrp >> st->session >> st->tty >> st->tpgid;
  return static_cast<bool>(in);
}

void Sleep(milliseconds ms) { poll(nullptr, 0, static_cast<int>(ms.count())); }

}  // namespace

DoorProcess::~DoorProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (telnet_client_ > 0) {
    kill(telnet_client_, SIGKILL);
    waitpid(telnet_client_, nullptr, 0);
  }
  for (int fd : {caller_fd_, keep_fd_, sysop_fd_, sysop_keep_fd_, console_fd_, console_keep_fd_,
                 stderr_reader_, host_socket_fd_, listener_fd_}) {
    if (fd >= 0) close(fd);
  }
}

// The caller's end here, the child's descriptors, and the variables that name the
// line to the door.
bool DoorProcess::OpenLine(const DoorLaunch& launch, Environment* line_env, int* child_in,
                           int* child_out, int* line_fd, int* other, std::string* err) {
  switch (launch.line) {
    case LineKind::kPtyStdio:
      if (!MakePty(&caller_fd_, other, host_rows_, host_cols_, !host_cooked_, err)) return false;
      if (host_controlling_) ctty_path_ = ttyname(*other);
      keep_fd_ = fcntl(*other, F_DUPFD_CLOEXEC, 0);  // the host's hold: its mode stays readable
      *child_in = *child_out = *other;
      line_env->emplace("PARDAVEL_LINE", "stdio");
      line_env->emplace("PARDAVEL_LOCAL", "none");
      return true;
    case LineKind::kSocketTelnet:
    case LineKind::kSocket: {
      if (!SocketPair(loopback_, &caller_fd_, other, err)) return false;
      caller_is_socket_ = true;
      *line_fd = *other;
      telnet_ = launch.line == LineKind::kSocketTelnet;
      line_env->emplace("PARDAVEL_LINE",
                        "fd:" + std::to_string(kChildLineFd) + (telnet_ ? ",telnet" : ""));
      line_env->emplace("PARDAVEL_LOCAL", "none");
      return true;
    }
    case LineKind::kTelnetClient:
      if (!StartTelnetClient(line_env, line_fd, err)) return false;
      *other = *line_fd;
      utf8_caller_ = true;
      return true;
    case LineKind::kLocalPty:
    case LineKind::kLocalTty:
      local_ = true;
      if (!MakePty(&caller_fd_, &keep_fd_, term_rows_, term_cols_, !sysop_cooked_, err))
        return false;
      if (launch.line == LineKind::kLocalPty) {
        line_env->emplace("PARDAVEL_LOCAL", ttyname(keep_fd_));
      } else {
        ctty_path_ = ttyname(keep_fd_);
      }
      return true;
    case LineKind::kNone: line_env->emplace("PARDAVEL_LOCAL", "none"); return true;
    case LineKind::kConnectBack: {
      int port = 0;
      listener_fd_ = LoopbackListener(&port, err);
      if (listener_fd_ < 0) return false;
      connect_port_ = port;
      if (!MakePty(&console_fd_, other, host_rows_, host_cols_, !host_cooked_, err)) return false;
      if (host_controlling_) ctty_path_ = ttyname(*other);
      *child_in = *child_out = *other;
      caller_is_socket_ = true;
      line_env->emplace("PARDAVEL_LOCAL", "none");
      return true;
    }
  }
  return true;
}

bool DoorProcess::Start(const DoorLaunch& launch, std::string* err) {
  Environment line_env;
  int child_in = -1, child_out = -1, line_fd = -1;
  int other = -1;  // the child's end, closed here after the start
  if (!OpenLine(launch, &line_env, &child_in, &child_out, &line_fd, &other, err)) return false;
  if (sysop_mirror_ && !local_) {
    if (!MakePty(&sysop_fd_, &sysop_keep_fd_, term_rows_, term_cols_, !sysop_cooked_, err)) {
      if (other >= 0) close(other);
      return false;
    }
    if (sysop_controlling_) {
      ctty_path_ = ttyname(sysop_keep_fd_);
      line_env["PARDAVEL_LOCAL"] = "tty";
    } else {
      line_env["PARDAVEL_LOCAL"] = ttyname(sysop_keep_fd_);
    }
    if (sysop_stalled_) FillUntilFull(sysop_keep_fd_);
  }

  if (console_ && !local_ && launch.line != LineKind::kPtyStdio) {
    if (!MakePty(&console_fd_, &console_keep_fd_, 25, 80, false, err)) {
      if (other >= 0) close(other);
      return false;
    }
    fcntl(console_keep_fd_, F_SETFD, FD_CLOEXEC);
    ctty_path_ = ttyname(console_keep_fd_);
  }

  if (termios t{}; sysop_terminal_fd() >= 0 && tcgetattr(sysop_terminal_fd(), &t) == 0)
    sysop_lflag_at_start_ = static_cast<unsigned>(t.c_lflag);

  if (host_socket_ && line_fd < 0) {
    int theirs = -1;
    if (!SocketPair(loopback_, &host_socket_fd_, &theirs, err)) {
      if (other >= 0) close(other);
      return false;
    }
    line_fd = theirs;
  }

  SpawnRequest desc;
  desc.program = launch.binary;
  desc.args = launch.args;
  for (std::string& arg : desc.args) {  // ENiGMA's macro for the port the door connects to
    for (size_t at = arg.find("{srvPort}"); at != std::string::npos; at = arg.find("{srvPort}"))
      arg.replace(at, 9, std::to_string(connect_port_));
  }
  desc.dir = launch.dir;
  desc.env = launch.inherit_environment ? InheritedEnvironment()
                                        : Environment{{"PATH", "/usr/bin:/bin"}, {"HOME", "/tmp"}};
  for (const auto& [k, v] : line_env) {
    if (launch.env.count(k) == 0) desc.env[k] = v;
  }
  Overlay(launch.env, &desc.env);
  desc.in_fd = child_in;
  desc.out_fd = child_out;
  desc.line_fd = line_fd;
  desc.ctty = ctty_path_;
  desc.address_space = address_space_limit_;
  desc.ignore_sigpipe = sigpipe_ignored_;
  int err_fd = -1;
  if (stderr_is_line_ && launch.line == LineKind::kPtyStdio) {
    err_fd = fcntl(other, F_DUPFD_CLOEXEC, 0);
  } else if (!launch.stderr_path.empty()) {
    err_fd = open(launch.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (stderr_full_pipe_) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) {
      *err = std::string("pipe: ") + std::strerror(errno);
      if (other >= 0) close(other);
      return false;
    }
    FillUntilFull(p[1]);
    fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) & ~O_NONBLOCK);  // as a host hands it over
    if (err_fd >= 0) close(err_fd);
    err_fd = p[1];
    stderr_reader_ = p[0];
  }
  desc.err_fd = err_fd;
  desc.file_size = file_size_limit_;
  desc.descriptors = descriptors_;
  pid_ = Spawn(desc, err);
  if (other >= 0) close(other);
  if (err_fd >= 0) close(err_fd);
  if (host_socket_fd_ >= 0 && line_fd >= 0) close(line_fd);
  if (pid_ > 0 && launch.line == LineKind::kConnectBack) return AcceptDoor(err);
  return pid_ > 0;
}

// The door's connection to the listener, as the host waits for it.
bool DoorProcess::AcceptDoor(std::string* err) {
  pollfd p{listener_fd_, POLLIN, 0};
  const int ready = poll(&p, 1, kAcceptTimeoutMs);
  caller_fd_ = ready > 0 ? accept4(listener_fd_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  close(listener_fd_);
  listener_fd_ = -1;
  if (caller_fd_ < 0) *err = "the door did not connect to port " + std::to_string(connect_port_);
  return caller_fd_ >= 0;
}

// Debian's telnet, started as a caller starts it, in a pseudo-terminal of 80x24
// read here; it connects to a listener of the test's, whose accepted socket
// becomes the door's line, as a host's listener would hand it over.
bool DoorProcess::StartTelnetClient(Environment* line_env, int* line_fd, std::string* err) {
  int port = 0;
  int listener = LoopbackListener(&port, err);
  if (listener < 0) return false;
  std::vector<std::string> argv_s{kTelnetClient, "127.0.0.1", std::to_string(port)};
  std::vector<std::string> env_s = ClientEnvironment();
  std::vector<char*> argv = Pointers(argv_s), envp = Pointers(env_s);
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 80;
  telnet_client_ = forkpty(&caller_fd_, nullptr, nullptr, &ws);
  if (telnet_client_ == 0) {
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (telnet_client_ < 0) {
    *err = std::string("forkpty: ") + std::strerror(errno);
    close(listener);
    return false;
  }
  fcntl(caller_fd_, F_SETFD, FD_CLOEXEC);
  pollfd p{listener, POLLIN, 0};
  int ready = poll(&p, 1, kAcceptTimeoutMs);
  *line_fd = ready > 0 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  close(listener);
  if (*line_fd < 0) {
    *err = std::string(kTelnetClient) + " did not connect";
    return false;
  }
  line_env->emplace("PARDAVEL_LINE", "fd:" + std::to_string(kChildLineFd) + ",telnet");
  line_env->emplace("PARDAVEL_LOCAL", "none");
  return true;
}

bool DoorProcess::Send(std::string_view keys) {
  while (caller_fd_ >= 0 && !keys.empty()) {
    // A socket whose reader is gone says so instead of raising SIGPIPE.
    ssize_t n = caller_is_socket_ ? send(caller_fd_, keys.data(), keys.size(), MSG_NOSIGNAL)
                                  : write(caller_fd_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    keys.remove_prefix(static_cast<size_t>(n));
  }
  return keys.empty();
}

void DoorProcess::TypeSysop(std::string_view keys) {
  if (sysop_fd_ < 0) {
    Type(keys);
    return;
  }
  while (!keys.empty()) {
    ssize_t n = write(sysop_fd_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    keys.remove_prefix(static_cast<size_t>(n));
  }
}

void DoorProcess::ResizeTerminal(int rows, int cols) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(sysop_fd_ >= 0 ? sysop_fd_ : caller_fd_, TIOCSWINSZ, &ws);
}

int DoorProcess::sysop_terminal_fd() const {
  return sysop_keep_fd_ >= 0 ? sysop_keep_fd_ : (local_ ? keep_fd_ : -1);
}

void DoorProcess::TakeBytes(const char* data, size_t n) {
  if (bytes_received_ == 0) first_bytes_at_ = Clock::now();
  bytes_received_ += n;
  if (keep_all_) raw_received_.append(data, n);
  std::string_view plain(data, n);
  if (telnet_) {
    plain_.clear();
    for (size_t i = 0; i < n; ++i) {
      auto c = static_cast<uint8_t>(data[i]);
      // A caller's telnet: IAC IAC is one 255, negotiation and subnegotiation
      // taken out (and answered as the peer is told to).
      switch (telnet_state_) {
        case 0:
          if (c == kIac)
            telnet_state_ = 1;
          else
            plain_.push_back(static_cast<char>(c));
          break;
        case 1:
          if (c == kIac) {
            plain_.push_back(static_cast<char>(c));
            telnet_state_ = 0;
          } else if (c == kSb) {
            telnet_sb_.clear();
            telnet_state_ = 3;
          } else if (c >= kWill && c <= kDont) {
            telnet_command_ = c;
            telnet_state_ = 2;
          } else {
            telnet_state_ = 0;
          }
          break;
        case 2:
          AnswerNegotiation(telnet_command_, c);
          telnet_state_ = 0;
          break;
        case 3:
          if (c == kIac)
            telnet_state_ = 4;
          else
            telnet_sb_.push_back(static_cast<char>(c));
          break;
        case 4:
          if (c == kSe) AnswerSubnegotiation();
          if (c == kIac) telnet_sb_.push_back(static_cast<char>(c));
          telnet_state_ = c == kSe ? 0 : 3;
          break;
      }
    }
    plain = plain_;
  }
  window_.append(plain);
  if (keep_all_) received_.append(plain);
  if (caller_sink_) caller_sink_(plain);
}

void DoorProcess::AnswerNegotiation(uint8_t command, uint8_t option) {
  if (peer_.answers == TelnetPeer::Answers::kNone) return;
  bool agree = peer_.answers == TelnetPeer::Answers::kAgree &&
               (option != kTtype || !peer_.terminal_type.empty());
  int reply;
  if (command == kDo) {
    reply = agree ? kWill : kWont;
  } else if (command == kWill) {
    reply = agree ? kDo : kDont;
  } else {
    return;  // WONT and DONT are acknowledged by silence
  }
  Type(std::string{static_cast<char>(kIac), static_cast<char>(reply), static_cast<char>(option)});
}

void DoorProcess::AnswerSubnegotiation() {
  bool asked = telnet_sb_ == std::string{static_cast<char>(kTtype), 1};  // TTYPE SEND
  if (!asked || peer_.answers != TelnetPeer::Answers::kAgree || peer_.terminal_type.empty()) return;
  std::string is{static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kTtype), 0};
  Type(is + peer_.terminal_type + std::string{static_cast<char>(kIac), static_cast<char>(kSe)});
}

long DoorProcess::ReadSome(milliseconds timeout) {
  if (caller_fd_ < 0) return 0;
  pollfd p{caller_fd_, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, static_cast<int>(timeout.count()));
  } while (r < 0 && errno == EINTR);
  if (r == 0) return -1;
  size_t want = read_size_;
  if (trickle_bytes_ > 0) {
    Sleep(trickle_pause_);
    want = std::min(want, trickle_bytes_);
  }
  if (buf_.size() < want) buf_.resize(want);
  ssize_t n;
  do {
    n = read(caller_fd_, buf_.data(), want);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == EAGAIN) return -1;
  if (n <= 0) return 0;  // the door's end is gone (pty EIO, socket EOF)
  TakeBytes(buf_.data(), static_cast<size_t>(n));
  return n;
}

void DoorProcess::Pump(milliseconds slice) {
  if (sysop_fd_ >= 0 && !sysop_stalled_) {  // the sysop's terminal first, without waiting
    char buf[4096];
    pollfd p{sysop_fd_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(sysop_fd_, buf, sizeof buf);
      if (n <= 0) break;
      if (sysop_sink_) sysop_sink_(std::string_view(buf, static_cast<size_t>(n)));
    }
  }
  if (caller_fd_ < 0) {
    Sleep(slice);
    return;
  }
  if (ReadSome(slice) != 0) return;
  // Nothing more will come. A local pty's slave stays open here, so its master
  // only seems to end while the door has it closed; it is read again later.
  if (keep_fd_ < 0) {
    close(caller_fd_);
    caller_fd_ = -1;
  } else {
    Sleep(slice);
  }
}

bool DoorProcess::WaitUntil(const std::function<bool()>& done, milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    Pump(milliseconds(20));
  }
  return true;
}

bool DoorProcess::Expect(std::string_view text, milliseconds timeout) {
  return ExpectOneOf({text}, timeout) == 0;
}

int DoorProcess::ExpectOneOf(const std::vector<std::string_view>& texts, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The text that arrived first wins.
    size_t best = std::string::npos;
    int which = -1;
    size_t longest = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
      longest = std::max(longest, texts[i].size());
      size_t at = window_.find(texts[i]);
      if (at != std::string::npos && (best == std::string::npos || at < best)) {
        best = at;
        which = static_cast<int>(i);
      }
    }
    if (which >= 0) {
      window_.erase(0, best + texts[static_cast<size_t>(which)].size());
      return which;
    }
    // Keep only what could still hold the start of a text.
    size_t keep = std::max(kWindowKeep, longest);
    if (window_.size() > 2 * keep) window_.erase(0, window_.size() - keep);
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return -1;
    if (ReadSome(left) <= 0) return -1;
  }
}

bool DoorProcess::DrainToEnd(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (window_.size() > 2 * kWindowKeep) window_.erase(0, window_.size() - kWindowKeep);
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    long n = ReadSome(left);
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

// The child's end, with what it used; false while it runs (when not blocking).
bool DoorProcess::Reap(bool block) {
  if (exited_ || pid_ <= 0) return exited_;
  rusage usage{};
  pid_t r = wait4(pid_, &status_, block ? 0 : WNOHANG, &usage);
  if (r != pid_) return false;
  exited_ = true;
  if (WIFEXITED(status_)) outcome_.exit_code = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) outcome_.signal = WTERMSIG(status_);
  outcome_.max_rss_kib = usage.ru_maxrss;
  outcome_.user_seconds = static_cast<double>(usage.ru_utime.tv_sec) +
                          static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  outcome_.system_seconds = static_cast<double>(usage.ru_stime.tv_sec) +
                            static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
  return true;
}

bool DoorProcess::WaitForExit(milliseconds timeout) {
  if (pid_ <= 0) return false;
  auto deadline = Clock::now() + timeout;
  while (!Reap(false)) {
    if (Clock::now() >= deadline) return false;
    Pump(milliseconds(20));
  }
  // What was still on its way.
  for (int i = 0; i < 5 && caller_fd_ >= 0; ++i) Pump(milliseconds(5));
  return true;
}

DoorOutcome DoorProcess::Finish(milliseconds timeout) {
  if (!WaitForExit(timeout) && pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  outcome_.bytes_received = bytes_received_;
  return outcome_;
}

void DoorProcess::HangUp() {
  if (caller_fd_ >= 0) close(caller_fd_);
  caller_fd_ = -1;
}

bool DoorProcess::WaitForExitUnread(milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (!exited_) {
    if (Reap(false)) break;
    if (Clock::now() >= deadline) return false;
    Sleep(milliseconds(50));
  }
  return true;
}

void DoorProcess::CloseTerminal() {
  int* ends[] = {local_ ? &caller_fd_ : &sysop_fd_, local_ ? &keep_fd_ : &sysop_keep_fd_};
  for (int* fd : ends) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::string DoorProcess::console_output() {
  ReadWaiting(console_fd_, &console_output_);
  return console_output_;
}

std::string DoorProcess::host_socket_output() {
  ReadWaiting(host_socket_fd_, &host_socket_output_);
  return host_socket_output_;
}

unsigned long DoorProcess::caller_terminal_lflag() const {
  termios t{};
  int fd = keep_fd_ >= 0 ? keep_fd_ : caller_fd_;
  if (fd < 0 || !isatty(fd) || tcgetattr(fd, &t) != 0) return 0;
  return t.c_lflag;
}

void DoorProcess::Signal(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

bool DoorProcess::exited_normally() const { return exited_ && WIFEXITED(status_); }
int DoorProcess::exit_code() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
int DoorProcess::end_signal() const {
  return exited_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

double DoorProcess::CpuSeconds() const {
  // schedstat counts in nanoseconds; stat only in clock ticks of 10 ms.
  std::ifstream sched("/proc/" + std::to_string(pid_) + "/schedstat");
  unsigned long long on_cpu_ns = 0;
  if (sched >> on_cpu_ns) return static_cast<double>(on_cpu_ns) / 1e9;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  size_t close_paren = line.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream rest(line.substr(close_paren + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Fields after the name start at 3 (state); utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long DoorProcess::ContextSwitches() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  long total = 0;
  int found = 0;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total += std::stol(line.substr(line.find(':') + 1));
      ++found;
    }
  }
  return found == 2 ? total : -1;
}

long DoorProcess::PeakRssKib() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

int RunToEnd(const std::string& program, const std::string& dir,
             const std::vector<std::string>& args, std::string* out,
             const std::map<std::string, std::string>& env) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  SpawnRequest desc;
  desc.program = program;
  desc.args = args;
  desc.dir = dir;
  desc.env = InheritedEnvironment();
  Overlay(env, &desc.env);
  desc.out_fd = p[1];
  std::string err;
  pid_t pid = Spawn(desc, &err);
  close(p[1]);
  out->clear();
  auto deadline = Clock::now() + std::chrono::seconds(10);
  char buf[4096];
  for (;;) {
    pollfd pf{p[0], POLLIN, 0};
    if (Clock::now() >= deadline) {
      if (pid > 0) kill(pid, SIGKILL);
      break;
    }
    if (poll(&pf, 1, 100) <= 0) continue;
    ssize_t n = read(p[0], buf, sizeof buf);
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  close(p[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ReadProcStat(pid_t pid, ProcStat* st) {
  std::string text = FileText("/proc/" + std::to_string(pid) + "/stat");
  return !text.empty() && ParseStat(text, st);
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> kids;
  DIR* d = opendir("/proc");
  if (d == nullptr) return kids;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long id = std::strtol(e->d_name, &end, 10);
    ProcStat st;
    if (*end == '\0' && id > 0 && ReadProcStat(static_cast<pid_t>(id), &st) && st.ppid == pid)
      kids.push_back(static_cast<pid_t>(id));
  }
  closedir(d);
  return kids;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> FileLines(const std::string& path) {
  std::string text = FileText(path);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace test_support
