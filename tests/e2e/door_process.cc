// Starting the door and playing its caller. The child gets a clean environment
// (no PARDAVEL_* or host variables from the test's own), RA pointing at the
// scratch folder, and its line; the parent reads the line into the caller's screen.
#include "tests/e2e/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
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
constexpr int kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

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

bool MakeRawPty(int* master, int* slave, int rows, std::string* err) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = 80;
  if (openpty(master, slave, nullptr, nullptr, &ws) != 0) {
    *err = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  termios t{};
  tcgetattr(*slave, &t);
  cfmakeraw(&t);
  tcsetattr(*slave, TCSANOW, &t);
  fcntl(*master, F_SETFD, FD_CLOEXEC);
  return true;
}

// In the child: its standard streams, then the door. Only async-signal-safe calls.
[[noreturn]] void RunChild(const std::string& dir, int in_fd, int out_fd, int err_fd, int line_fd,
                           char** argv, char** envp) {
  setsid();
  if (chdir(dir.c_str()) != 0) _exit(127);
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  if (line_fd >= 0) {
    dup2(line_fd, kChildLineFd);
    fcntl(kChildLineFd, F_SETFD, 0);
  }
  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

DoorProcess::~DoorProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (caller_fd_ >= 0) close(caller_fd_);
  if (keep_fd_ >= 0) close(keep_fd_);
  if (sysop_fd_ >= 0) close(sysop_fd_);
  if (sysop_keep_fd_ >= 0) close(sysop_keep_fd_);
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
    case LineKind::kSocketTelnet: {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        *err = std::string("socketpair: ") + std::strerror(errno);
        return false;
      }
      caller_fd_ = sv[0];
      other = line_fd = sv[1];
      child_in = child_out = null_fd;
      telnet_ = true;
      extra.emplace("PARDAVEL_LINE", "fd:" + std::to_string(kChildLineFd) + ",telnet");
      extra.emplace("PARDAVEL_LOCAL", "none");
      break;
    }
    case LineKind::kLocalPty: {
      rows = 25;
      if (!MakeRawPty(&caller_fd_, &keep_fd_, rows, err)) return false;
      fcntl(keep_fd_, F_SETFD, FD_CLOEXEC);
      extra.emplace("PARDAVEL_LOCAL", ttyname(keep_fd_));
      child_in = child_out = null_fd;
      break;
    }
    case LineKind::kNone:
      child_in = child_out = null_fd;
      extra.emplace("PARDAVEL_LOCAL", "none");
      break;
  }
  screen_ = std::make_unique<CallerScreen>(rows, 80, kind != LineKind::kLocalPty);
  if (sysop_mirror_ && kind != LineKind::kLocalPty) {
    if (!MakeRawPty(&sysop_fd_, &sysop_keep_fd_, 25, err)) return false;
    fcntl(sysop_keep_fd_, F_SETFD, FD_CLOEXEC);
    extra["PARDAVEL_LOCAL"] = ttyname(sysop_keep_fd_);
    sysop_screen_ = std::make_unique<CallerScreen>(25, 80, false);
  }

  std::vector<std::string> argv_s{PARDAVEL_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s = ChildEnvironment(dir, extra);
  std::vector<char*> argv = Pointers(argv_s), envp = Pointers(env_s);

  pid_ = fork();
  if (pid_ == 0) RunChild(dir, child_in, child_out, err_fd, line_fd, argv.data(), envp.data());
  if (other >= 0) close(other);
  close(null_fd);
  close(err_fd);
  if (pid_ < 0) {
    *err = std::string("fork: ") + std::strerror(errno);
    return false;
  }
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

void DoorProcess::TakeBytes(const char* data, size_t n) {
  std::string plain;
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<uint8_t>(data[i]);
    if (!telnet_) {
      plain.push_back(static_cast<char>(c));
      continue;
    }
    // A caller's telnet: IAC IAC is one 255, negotiation and subnegotiation dropped.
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
        } else if (c == kSb)
          telnet_state_ = 3;
        else if (c >= kWill && c <= kDont)
          telnet_state_ = 2;
        else
          telnet_state_ = 0;
        break;
      case 2: telnet_state_ = 0; break;
      case 3:
        if (c == kIac) telnet_state_ = 4;
        break;
      case 4: telnet_state_ = c == kSe ? 0 : 3; break;
    }
  }
  received_ += plain;
  screen_->Feed(plain);
}

void DoorProcess::Pump(milliseconds slice) {
  if (sysop_fd_ >= 0) {  // the sysop's mirror first, without waiting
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

void DoorProcess::HangUp() {
  if (caller_fd_ >= 0) close(caller_fd_);
  caller_fd_ = -1;
}

void DoorProcess::Signal(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

bool DoorProcess::exited_normally() const { return exited_ && WIFEXITED(status_); }
int DoorProcess::exit_code() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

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
