// Starting the door and playing its caller. The child gets a clean environment
// (no PARDAVEL_* or host variables from the test's own), RA pointing at the
// scratch folder, and its line; the parent reads the line into the caller's screen.
#include "tests/e2e/door_process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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

extern char** environ;

namespace e2e {

namespace {

constexpr int kChildLineFd = 5;  // the socket's number in the door
constexpr int kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr int kTtype = 24;
constexpr const char* kTelnetClient = "/usr/bin/telnet";
constexpr int kAcceptTimeoutMs = 10000;

std::vector<std::string> ChildEnvironment(const std::string& dir,
                                          const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> env;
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
  env["RA"] = dir;
  env["PARDAVEL_SPEAKER"] = "none";
  env["PARDAVEL_SNAPSHOT"] = dir + "snapshot.txt";
  for (const auto& [k, v] : extra) {
    if (v.empty()) {
      env.erase(k);
    } else {
      env[k] = v;
    }
  }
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

bool MakeRawPty(int* master, int* slave, int rows, std::string* err) {
  return MakePty(master, slave, rows, 80, true, err);
}

// A terminal that stopped reading long ago: its buffer is full before the door starts.
void FillUntilFull(int slave_fd) {
  fcntl(slave_fd, F_SETFL, fcntl(slave_fd, F_GETFL) | O_NONBLOCK);
  const std::string chunk(4096, '.');
  for (int i = 0; i < 1 << 16; ++i) {
    if (write(slave_fd, chunk.data(), chunk.size()) <= 0) break;
  }
}

struct ChildSetup {
  const char* ctty = nullptr;                        // a terminal to make the controlling one
  size_t address_space = 0;                          // RLIMIT_AS, 0 for none
  size_t file_size = 0;                              // RLIMIT_FSIZE, 0 for none
  const std::pair<int, int>* descriptors = nullptr;  // child's number, the test's (-1: closed)
  size_t n_descriptors = 0;
};

// In the child: its standard streams, then the door. Only async-signal-safe calls.
[[noreturn]] void RunChild(const std::string& dir, int in_fd, int out_fd, int err_fd, int line_fd,
                           char** argv, char** envp, ChildSetup setup) {
  setsid();
  if (setup.ctty != nullptr) {  // opened by a session leader without one: it becomes its own
    int fd = open(setup.ctty, O_RDWR);
    if (fd < 0) _exit(126);
    close(fd);
  }
  if (chdir(dir.c_str()) != 0) _exit(127);
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  if (line_fd >= 0) {
    dup2(line_fd, kChildLineFd);
    fcntl(kChildLineFd, F_SETFD, 0);
  }
  for (size_t i = 0; i < setup.n_descriptors; ++i) {
    const auto [child_fd, parent_fd] = setup.descriptors[i];
    if (parent_fd < 0) {
      close(child_fd);
    } else {
      dup2(parent_fd, child_fd);
      fcntl(child_fd, F_SETFD, 0);
    }
  }
  if (setup.file_size != 0) {
    rlimit limit{setup.file_size, setup.file_size};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (setup.address_space != 0) {
    rlimit limit{setup.address_space, setup.address_space};
    setrlimit(RLIMIT_AS, &limit);
  }
  execve(argv[0], argv, envp);
  _exit(127);
}

bool ParseStat(const std::string& text, ProcStat* st) {
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream in(text.substr(close + 1));
  in >> st->state >> st->ppid >> st->pgrp >> st->session >> st->tty >> st->tpgid;
  return static_cast<bool>(in);
}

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
  if (caller_fd_ >= 0) close(caller_fd_);
  if (keep_fd_ >= 0) close(keep_fd_);
  if (sysop_fd_ >= 0) close(sysop_fd_);
  if (sysop_keep_fd_ >= 0) close(sysop_keep_fd_);
  if (stderr_reader_ >= 0) close(stderr_reader_);
}

bool DoorProcess::Start(const std::string& dir, const std::vector<std::string>& args, LineKind kind,
                        const std::map<std::string, std::string>& env, std::string* err) {
  std::map<std::string, std::string> extra = env;
  int child_in = -1, child_out = -1, line_fd = -1, rows = 24;
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  int err_fd = open((dir + "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int other = -1;  // the child's end, closed here after the fork
  switch (kind) {
    case LineKind::kPtyStdio: {
      if (!MakeRawPty(&caller_fd_, &other, rows, err)) return false;
      child_in = child_out = other;
      extra.emplace("PARDAVEL_LINE", "stdio");
      extra.emplace("PARDAVEL_LOCAL", "none");
      break;
    }
    case LineKind::kSocketTelnet:
    case LineKind::kSocket: {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        *err = std::string("socketpair: ") + std::strerror(errno);
        return false;
      }
      caller_fd_ = sv[0];
      other = line_fd = sv[1];
      child_in = child_out = null_fd;
      telnet_ = kind == LineKind::kSocketTelnet;
      extra.emplace("PARDAVEL_LINE",
                    "fd:" + std::to_string(kChildLineFd) + (telnet_ ? ",telnet" : ""));
      extra.emplace("PARDAVEL_LOCAL", "none");
      break;
    }
    case LineKind::kTelnetClient:
      if (!StartTelnetClient(&extra, &line_fd, err)) return false;
      other = line_fd;
      child_in = child_out = null_fd;
      utf8_caller_ = true;
      break;
    case LineKind::kLocalPty:
    case LineKind::kLocalTty: {
      rows = term_rows_;
      if (!MakePty(&caller_fd_, &keep_fd_, rows, term_cols_, !sysop_cooked_, err)) return false;
      fcntl(keep_fd_, F_SETFD, FD_CLOEXEC);
      if (kind == LineKind::kLocalPty) {
        extra.emplace("PARDAVEL_LOCAL", ttyname(keep_fd_));
      } else {
        ctty_path_ = ttyname(keep_fd_);
      }
      child_in = child_out = null_fd;
      break;
    }
    case LineKind::kNone:
      child_in = child_out = null_fd;
      extra.emplace("PARDAVEL_LOCAL", "none");
      break;
  }
  const bool local = kind == LineKind::kLocalPty || kind == LineKind::kLocalTty;
  if (utf8_caller_) {
    screen_ = std::make_unique<CallerScreen>(rows, 80, false, false);
  } else {
    screen_ = std::make_unique<CallerScreen>(rows, local ? term_cols_ : 80, !local);
  }
  if (sysop_mirror_ && !local) {
    if (!MakePty(&sysop_fd_, &sysop_keep_fd_, term_rows_, term_cols_, !sysop_cooked_, err))
      return false;
    fcntl(sysop_keep_fd_, F_SETFD, FD_CLOEXEC);
    if (sysop_controlling_) {
      ctty_path_ = ttyname(sysop_keep_fd_);
      extra["PARDAVEL_LOCAL"] = "tty";
    } else {
      extra["PARDAVEL_LOCAL"] = ttyname(sysop_keep_fd_);
    }
    sysop_screen_ = std::make_unique<CallerScreen>(term_rows_, term_cols_, false);
    if (sysop_stalled_) FillUntilFull(sysop_keep_fd_);
  }

  std::vector<std::string> argv_s{PARDAVEL_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s = ChildEnvironment(dir, extra);
  std::vector<char*> argv = Pointers(argv_s), envp = Pointers(env_s);

  if (stderr_is_line_ && kind == LineKind::kPtyStdio) {
    close(err_fd);
    err_fd = dup(other);
    fcntl(err_fd, F_SETFD, FD_CLOEXEC);
  }
  if (stderr_full_pipe_) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) {
      *err = std::string("pipe: ") + std::strerror(errno);
      return false;
    }
    FillUntilFull(p[1]);
    fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) & ~O_NONBLOCK);  // as a host hands it over
    close(err_fd);
    err_fd = p[1];
    stderr_reader_ = p[0];
  }
  ChildSetup setup{ctty_path_.empty() ? nullptr : ctty_path_.c_str(), address_space_limit_,
                   file_size_limit_, descriptors_.data(), descriptors_.size()};
  pid_ = fork();
  if (pid_ == 0)
    RunChild(dir, child_in, child_out, err_fd, line_fd, argv.data(), envp.data(), setup);
  if (other >= 0) close(other);
  close(null_fd);
  close(err_fd);
  if (pid_ < 0) {
    *err = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Debian's telnet, started as a caller starts it, in a pseudo-terminal of 80x24
// read here; it connects to a listener of the test's, whose accepted socket
// becomes the door's line, as a host's listener would hand it over.
bool DoorProcess::StartTelnetClient(std::map<std::string, std::string>* extra, int* line_fd,
                                    std::string* err) {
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
  extra->emplace("PARDAVEL_LINE", "fd:" + std::to_string(kChildLineFd) + ",telnet");
  extra->emplace("PARDAVEL_LOCAL", "none");
  return true;
}

void DoorProcess::Type(std::string_view keys) {
  if (caller_fd_ < 0) return;
  while (!keys.empty()) {
    ssize_t n = write(caller_fd_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    keys.remove_prefix(static_cast<size_t>(n));
  }
}

void DoorProcess::TypeSysop(std::string_view keys) {
  int fd = sysop_fd_ >= 0 ? sysop_fd_ : caller_fd_;
  while (fd >= 0 && !keys.empty()) {
    ssize_t n = write(fd, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    keys.remove_prefix(static_cast<size_t>(n));
  }
}

void DoorProcess::ResizeTerminal(int rows, int cols) {
  const bool mirror = sysop_fd_ >= 0;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(mirror ? sysop_fd_ : caller_fd_, TIOCSWINSZ, &ws);
  (mirror ? sysop_screen_ : screen_)->Resize(rows, cols);
}

int DoorProcess::sysop_terminal_fd() const {
  return sysop_keep_fd_ >= 0 ? sysop_keep_fd_ : keep_fd_;
}

void DoorProcess::TakeBytes(const char* data, size_t n) {
  if (raw_received_.empty()) first_bytes_at_ = std::chrono::steady_clock::now();
  raw_received_.append(data, n);
  std::string plain;
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<uint8_t>(data[i]);
    if (!telnet_) {
      plain.push_back(static_cast<char>(c));
      continue;
    }
    // A caller's telnet: IAC IAC is one 255, negotiation and subnegotiation
    // taken out (and answered as the peer is told to).
    switch (telnet_state_) {
      case 0:
        if (c == kIac)
          telnet_state_ = 1;
        else
          plain.push_back(static_cast<char>(c));
        break;
      case 1:
        if (c == kIac) {
          plain.push_back(static_cast<char>(c));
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
  received_ += plain;
  screen_->Feed(plain);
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

void DoorProcess::Pump(milliseconds slice) {
  if (sysop_fd_ >= 0 && !sysop_stalled_) {  // the sysop's mirror first, without waiting
    char buf[4096];
    pollfd p{sysop_fd_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(sysop_fd_, buf, sizeof buf);
      if (n <= 0) break;
      sysop_screen_->Feed(std::string_view(buf, static_cast<size_t>(n)));
    }
  }
  if (caller_fd_ < 0) {
    poll(nullptr, 0, static_cast<int>(slice.count()));
    return;
  }
  pollfd p{caller_fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(slice.count())) <= 0) return;
  char buf[4096];
  size_t want = sizeof buf;
  if (trickle_bytes_ > 0) {
    poll(nullptr, 0, static_cast<int>(trickle_pause_.count()));
    want = std::min(want, trickle_bytes_);
  }
  ssize_t n = read(caller_fd_, buf, want);
  if (n > 0) {
    TakeBytes(buf, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The door's end is gone (pty EIO, socket EOF): nothing more will come.
    if (keep_fd_ < 0) {
      close(caller_fd_);
      caller_fd_ = -1;
    } else {
      poll(nullptr, 0, static_cast<int>(slice.count()));
    }
  }
}

bool DoorProcess::WaitFor(std::string_view text, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!screen_->Contains(text)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump(milliseconds(20));
  }
  return true;
}

bool DoorProcess::WaitUntil(const std::function<bool()>& done, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump(milliseconds(20));
  }
  return true;
}

bool DoorProcess::WaitForSysop(std::string_view text, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!sysop_screen_ || !sysop_screen_->Contains(text)) {
    if (!sysop_screen_ || std::chrono::steady_clock::now() >= deadline) return false;
    Pump(milliseconds(20));
  }
  return true;
}

bool DoorProcess::WaitForExit(milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exited_) {
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump(milliseconds(20));
  }
  // What was still on its way.
  for (int i = 0; i < 5 && caller_fd_ >= 0; ++i) Pump(milliseconds(5));
  return true;
}

bool DoorProcess::WaitForExitUnread(milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exited_) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    poll(nullptr, 0, 50);
  }
  return true;
}

void DoorProcess::HangUp() {
  if (caller_fd_ >= 0) close(caller_fd_);
  caller_fd_ = -1;
}

void DoorProcess::CloseTerminal() {
  const bool local = !sysop_screen_;
  int* ends[] = {local ? &caller_fd_ : &sysop_fd_, local ? &keep_fd_ : &sysop_keep_fd_};
  for (int* fd : ends) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void DoorProcess::Signal(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

bool DoorProcess::exited_normally() const { return exited_ && WIFEXITED(status_); }
int DoorProcess::exit_code() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

int RunToEnd(const std::string& program, const std::string& dir,
             const std::vector<std::string>& args, std::string* out) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s = ChildEnvironment(dir, {{"RA", ""}});
  std::vector<char*> argv = Pointers(argv_s), envp = Pointers(env_s);
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) RunChild(dir, null_fd, p[1], null_fd, -1, argv.data(), envp.data(), {});
  close(p[1]);
  close(null_fd);
  out->clear();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char buf[4096];
  for (;;) {
    pollfd pf{p[0], POLLIN, 0};
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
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

}  // namespace e2e
