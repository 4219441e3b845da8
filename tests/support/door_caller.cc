// The scripted caller: fork/exec with the line on a socket pair, a poll-driven
// reader, and wait4 for the exit status and resource use.
#include "tests/support/door_caller.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Starts a program with one end of a socket pair as its descriptor 3 and plays the caller at the
// other end. After Start, the Expect calls and DrainToEnd all read through ReadSome, which adds to
// window_, the text not yet matched. A match removes everything up to its end, so successive calls
// follow the conversation in order. Finish reaps the child once and keeps the outcome, and the
// destructor kills a child that was not reaped. The figures from /proc have to be asked for before
// Finish, while the process still has its entry.
constexpr int kDoorLineFd = 3;
constexpr size_t kWindowKeep = 4096;
constexpr size_t kReadSize = 1 << 20;

int64_t NowMs() {
  using std::chrono::duration_cast, std::chrono::milliseconds, std::chrono::steady_clock;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

DoorCaller::~DoorCaller() {
  // A reaped pid may already belong to another process, so it must not be signalled. The wait
  // after the kill keeps a zombie from staying behind.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

bool DoorCaller::Start(const DoorLaunch& launch, std::string* err) {
  int sv[2];
  // Close-on-exec keeps both original descriptors out of the child, which gets only the copy made
  // for it below.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    *err = std::string("socketpair: ") + strerror(errno);
    return false;
  }
  // Everything the child needs is built first. posix_spawn shares the caller's memory
  // until the exec instead of copying it, so the child's CPU time is the program's
  // own even when the caller is a big process with many threads.
  std::vector<std::string> env_text = {"PATH=/usr/bin:/bin", "HOME=/tmp",
                                       std::string("PARDAVEL_LINE=fd:") +
                                           std::to_string(kDoorLineFd) +
                                           (launch.telnet ? ",telnet" : "")};
  for (const auto& [name, value] : launch.env) env_text.push_back(name + "=" + value);
  // The pointers are taken once env_text is complete, because a growing vector moves its strings.
  // Both arrays end in a null pointer, as exec requires.
  std::vector<char*> envp, argv;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string binary = launch.binary;
  std::vector<std::string> args = launch.args;
  argv.push_back(binary.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, sv[1], kDoorLineFd);  // clears close-on-exec
  if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());
  pid_t pid = -1;
  int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // If the parent kept this end, reading would not report the end of the line when the child
  // exits.
  close(sv[1]);
  // posix_spawn returns the error number itself, so the message uses rc and not errno.
  if (rc != 0) {
    *err = "spawn " + binary + ": " + strerror(rc);
    close(sv[0]);
    return false;
  }
  fd_ = sv[0];
  pid_ = pid;
  return true;
}

// Returns the number of bytes read, -1 when the time ran out, or 0 when the line ended or failed.
// DrainToEnd depends on telling the last two apart.
long DoorCaller::ReadSome(int timeout_ms) {
  pollfd p{fd_, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return -1;
  // Whatever the socket holds in one read, as a terminal program drains its line.
  if (buf_.empty()) buf_.resize(kReadSize);
  ssize_t n;
  do {
    n = read(fd_, buf_.data(), buf_.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  received_ += static_cast<uint64_t>(n);
  window_.append(buf_.data(), static_cast<size_t>(n));
  if (keep_all_) all_.append(buf_.data(), static_cast<size_t>(n));
  return n;
}

bool DoorCaller::Expect(std::string_view text, int timeout_ms) {
  return ExpectOneOf({text}, timeout_ms) == 0;
}

int DoorCaller::ExpectOneOf(const std::vector<std::string_view>& texts, int timeout_ms) {
  const int64_t end = NowMs() + timeout_ms;
  for (;;) {
    // The text that arrived first wins.
    size_t best = std::string::npos;
    int which = -1;
    size_t longest = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
      longest = std::max(longest, texts[i].size());
      size_t at = window_.find(texts[i]);
      // The strict comparison lets the earlier entry win when two texts start at the same place,
      // so with "More" listed before "More?" the second is never reported.
      if (at != std::string::npos && (best == std::string::npos || at < best)) {
        best = at;
        which = static_cast<int>(i);
      }
    }
    if (which >= 0) {
      // Text before the match goes too. With "NO YES" waiting and {"YES", "NO"} asked for, NO is
      // found first, 1 is returned and " YES" stays for the next call.
      window_.erase(0, best + texts[static_cast<size_t>(which)].size());
      return which;
    }
    // Keep only what could still hold the start of a text.
    size_t keep = std::max(kWindowKeep, longest);
    // Trimming starts only at twice the size kept, so it happens seldom: above 8192 bytes the last
    // 4096 stay. As at least the longest text's length is kept, one that is split between two
    // reads is still found.
    if (window_.size() > 2 * keep) window_.erase(0, window_.size() - keep);
    int64_t left = end - NowMs();
    // The deadline is checked after the search, so text that has already arrived is found even
    // with a timeout of 0.
    if (left <= 0) return -1;
    if (ReadSome(static_cast<int>(left)) <= 0) return -1;
  }
}

bool DoorCaller::Send(std::string_view keys) {
  while (!keys.empty()) {
    // MSG_NOSIGNAL makes a line closed by the program an error return; SIGPIPE would end the whole
    // test process. A send may take only part of the keys, hence the loop.
    ssize_t n = send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    keys.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool DoorCaller::DrainToEnd(int timeout_ms) {
  const int64_t end = NowMs() + timeout_ms;
  for (;;) {
    // Only the tail of the output is kept here, however much the program sends.
    if (window_.size() > 2 * kWindowKeep) window_.erase(0, window_.size() - kWindowKeep);
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    long n = ReadSome(static_cast<int>(left));
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

DoorOutcome DoorCaller::Finish(int timeout_ms) {
  // A second call returns the stored outcome, since a process can be waited for only once.
  if (pid_ <= 0 || reaped_) return outcome_;
  const int64_t end = NowMs() + timeout_ms;
  int status = 0;
  rusage usage{};
  pid_t r;
  for (;;) {
    // With WNOHANG, 0 means the child is still running. Waiting comes before the look at the
    // clock, so a child that has already exited is collected even with a timeout of 0.
    r = wait4(pid_, &status, WNOHANG, &usage);
    if (r != 0 || NowMs() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (r == 0) {
    // A program that outlives the timeout is killed, and the blocking wait then collects its
    // status and resource use like any other.
    kill(pid_, SIGKILL);
    r = wait4(pid_, &status, 0, &usage);
  }
  reaped_ = true;
  if (r == pid_) {
    if (WIFEXITED(status)) outcome_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
    outcome_.max_rss_kib = usage.ru_maxrss;
    outcome_.user_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
    outcome_.system_seconds = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  }
  outcome_.bytes_received = received_;
  return outcome_;
}

double DoorCaller::CpuSeconds() const {
  // schedstat counts in nanoseconds; stat only in clock ticks of 10 ms.
  std::ifstream sched("/proc/" + std::to_string(pid_) + "/schedstat");
  unsigned long long on_cpu_ns = 0;
  if (sched >> on_cpu_ns) return static_cast<double>(on_cpu_ns) / 1e9;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  // The program's name stands in parentheses and may itself hold spaces or a ')', so the last one
  // is searched for. Two characters on begins field 3.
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
  // At 100 ticks a second, 150 ticks of user and system time together make 1.5 seconds.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long DoorCaller::ContextSwitches() const {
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
  // Both counters must be present; a sum with one missing would look like a real but low figure,
  // so -1 is returned.
  return found == 2 ? total : -1;
}

long DoorCaller::PeakRssKib() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // stol skips the blanks after the label and stops before the unit. A process that has exited
    // but is not yet reaped has no such line, which gives -1.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}
