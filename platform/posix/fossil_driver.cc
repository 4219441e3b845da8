// PosixFossil: the dispatcher on AH, the buffers and the hang-up rules. Anything
// that says the peer is gone (end of file, EIO, EPIPE, ECONNRESET, SIGHUP, DCD
// low) is carrier loss: pending output is dropped and later output discarded.
#include "platform/posix/fossil_driver.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/posix/before_wait.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/line_codec.h"
#include "platform/posix/line_syscalls.h"
#include "platform/posix/sysop_notes.h"

namespace {
constexpr int kWaitSliceMs = 500;  // blocking waits look at the hang-up flag this often
// A caller whose line takes nothing for a minute is gone: without this a stalled
// client would hold the node forever, past every inactivity and time limit. The
// blocking flush counts its half-second waits; every path also counts the clock.
constexpr int kStallSlices = 120;
// How long a telnet client may take to tell its terminal type before the door
// chooses the PC bytes and sends its first screen.
constexpr std::chrono::milliseconds kTerminalTypeWait{500};

// The idle wait keeps the output moving itself; every other wait needs it gone.
void FlushBeforeWait(void* self, WaitKind kind) {
  auto* line = static_cast<PosixFossil*>(self);
  if (kind == WaitKind::kWatching) {
    line->PumpOutputNow();
  } else {
    line->Flush();
  }
}

bool IsHangupError(int err) { return err != EINTR && err != EAGAIN && err != EWOULDBLOCK; }
}  // namespace

PosixFossil::PosixFossil(const LineChoice& choice)
    : choice_(choice), methods_(&MethodsFor(choice.kind)) {
  AddBeforeWait(FlushBeforeWait, this);
}

PosixFossil::~PosixFossil() {
  RemoveBeforeWait(FlushBeforeWait, this);
  if (open_) Flush();
  Close();
}

void PosixFossil::Interrupt14(Registers& regs) {
  switch (regs.ah()) {
    case 0x00: SetRate(regs); break;
    case 0x01: Transmit(regs); break;
    case 0x02: Receive(regs); break;
    case 0x03: Status(regs); break;
    case 0x04: Init(regs); break;
    case 0x05: Release(); break;
    case 0x06: SetDtr(regs); break;
    case 0x09: PurgeOutput(); break;
    case 0x0A: PurgeInput(); break;
    default: break;  // not a function of this driver: the block is left alone
  }
}

bool PosixFossil::carrier() const {
  return open_ && !hung_up_ && !HangupSeen() &&
         (methods_->carrier == nullptr || methods_->carrier(io_));
}

int PosixFossil::carrier_poll_ms() const {
  return open_ && methods_->carrier != nullptr ? kCarrierPollMs : -1;
}

int PosixFossil::ms_until_stalled() const {
  if (!has_pending_output() || stalled_since_ms_ < 0) return -1;
  const long long left = stalled_since_ms_ + kStallMs - TheLineSyscalls().monotonic_ms();
  return static_cast<int>(std::clamp<long long>(left, 0, kStallMs));
}

// A caller who stops reading would otherwise keep the node: the idle wait for a
// key, a full transmit buffer and the blocking flush all count alike.
bool PosixFossil::StalledTooLong() {
  const long long now = TheLineSyscalls().monotonic_ms();
  if (stalled_since_ms_ < 0) stalled_since_ms_ = now;
  return now - stalled_since_ms_ >= kStallMs;
}

uint16_t PosixFossil::StatusWord() const { return StatusWord(carrier()); }

uint16_t PosixFossil::StatusWord(bool carrier_on) const {
  uint8_t ah = 0;
  if (!rx_.empty()) ah |= 0x01;
  if (tx_.size() < kTransmitSize) ah |= 0x20;
  if (tx_.empty()) ah |= 0x40;
  uint8_t al = 0x08;
  if (carrier_on) al |= 0x80;
  return static_cast<uint16_t>((ah << 8) | al);
}

// A door that only asks (a list that looks at the carrier on every record) would
// cost two system calls a question. After kQuietPolls questions in a row that found
// nothing new, the line itself is looked at on every kLookEvery-th only, some tens
// of microseconds apart in such a loop; signals are seen on every one. Input found,
// a receive, a wait or a purge starts afresh.
// The poll right after the door wrote leaves the output in the buffer: a door looks
// at the carrier between a page and its prompt, and both then leave in one write.
// The next poll, a wait or a full buffer sends it; the line is looked at all the same.
void PosixFossil::Status(Registers& regs) {
  if (quiet_polls_ < kQuietPolls || quiet_polls_ % kLookEvery == 0) {
    if (!just_written_) PumpOutput(false);
    PumpInput(0);
  }
  just_written_ = false;
  regs.ax = StatusWord();
  quiet_polls_ = rx_.empty() ? quiet_polls_ + 1 : 0;
}

void PosixFossil::PumpOutputNow() {
  quiet_polls_ = 0;
  PumpOutput(false);
}

void PosixFossil::Init(Registers& regs) {
  InstallHangupHandling();
  if (!open_) {
    if (!choice_.unusable.empty()) {
      last_error_ = choice_.unusable;
      return;  // AX untouched: no FOSSIL
    }
    LineIo io;
    if (!methods_->open(choice_, regs.dx, &io, &last_error_)) return;  // AX untouched
    io_ = io;
    open_ = true;
    NoteCallersLine(io_.out_fd);  // a host may have given the door this line as stderr too
    hung_up_ = false;
    StartLine();
  }
  regs.ax = 0x1954;
  regs.bx = 0x050A;  // FOSSIL revision 5, highest function 0Ah
}

// The telnet offers go out at once, so that an ordinary client is in character
// mode before the first screen. Keys typed meanwhile stay in the receive buffer.
void PosixFossil::StartLine() {
  codec_ = std::make_unique<LineCodec>(choice_);
  codec_->Open(&tx_);
  Flush();
  if (codec_->choosing()) AwaitTerminalType();
  codec_->Choose();
}

void PosixFossil::AwaitTerminalType() {
  using std::chrono::steady_clock;
  const steady_clock::time_point deadline = steady_clock::now() + kTerminalTypeWait;
  while (codec_->choosing() && carrier() && rx_.size() < kReceiveSize) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return;
    PumpInput(static_cast<int>(left.count()));
    PumpOutput(false);  // the question that follows the client's yes
  }
}

void PosixFossil::Release() {
  Flush();
  Close();
}

void PosixFossil::Close() {
  if (open_) ReleaseLine(&io_);
  open_ = false;
  codec_.reset();
  rx_.clear();
  tx_.clear();
}

void PosixFossil::SetRate(Registers& regs) {
  if (open_ && methods_->set_rate != nullptr) methods_->set_rate(io_, regs.al());
  regs.ax = StatusWord();
}

void PosixFossil::SetDtr(const Registers& regs) {
  if (open_ && methods_->set_dtr != nullptr) methods_->set_dtr(io_, regs.al() != 0);
}

void PosixFossil::PurgeOutput() {
  quiet_polls_ = 0;
  DropOutput();
  if (open_ && methods_->purge != nullptr) methods_->purge(io_, 1);
}

void PosixFossil::PurgeInput() {
  quiet_polls_ = 0;
  rx_.clear();
  if (open_ && methods_->purge != nullptr) methods_->purge(io_, 0);
}

void PosixFossil::Queue(const uint8_t* bytes, size_t n) { codec_->Encode(bytes, n, &tx_); }

// A character at a time: the carrier is asked once, and asked again only when the
// line was written to.
void PosixFossil::Transmit(Registers& regs) {
  bool on = carrier();
  if (on) {
    uint8_t ch = regs.al();
    Queue(&ch, 1);
    just_written_ = true;
    if (tx_.size() >= kTransmitSize) {
      PumpOutput(true);
      on = carrier();
    }
  }
  regs.ax = StatusWord(on);
}

// A whole block: the carrier is asked once per fill of the buffer. A full buffer
// goes out as far as the line takes it now; what still does not fit is left to the
// door, which waits for room as it sees fit. A long block that would fill the
// buffer on a line that passes bytes as they are is written from where it is, in
// one write where the line takes it. A block with room to spare, the common case,
// asks the carrier once.
void PosixFossil::BlockWrite(Registers& regs, const uint8_t* block) {
  const size_t n = regs.cx;
  just_written_ = true;
  if (open_ && tx_.size() + n < kTransmitSize && carrier()) {
    Queue(block, n);
    if (tx_.size() >= kTransmitSize) PumpOutput(false);  // grown past it by the encoding
    regs.ax = static_cast<uint16_t>(n);
    return;
  }
  size_t taken = 0;
  if (open_ && codec_->passes_through() && n >= kWriteThroughSize &&
      tx_.size() + n >= kTransmitSize && carrier())
    taken = WriteThrough(block, n);
  while (taken < n && carrier()) {
    if (tx_.size() >= kTransmitSize) {
      PumpOutput(false);
      if (tx_.size() >= kTransmitSize || !carrier()) break;
    }
    size_t part = std::min(n - taken, kTransmitSize - tx_.size());
    Queue(block + taken, part);
    taken += part;
  }
  if (tx_.size() >= kTransmitSize) PumpOutput(false);
  if (!carrier()) taken = n;  // a line that is gone takes everything, to nowhere
  regs.ax = static_cast<uint16_t>(taken);
}

size_t PosixFossil::WriteThrough(const uint8_t* block, size_t n) {
  PumpOutput(false);
  size_t taken = 0;
  while (tx_.empty() && taken < n && carrier()) {
    long put = methods_->write(io_, block + taken, n - taken);
    if (put > 0) {
      taken += static_cast<size_t>(put);
      NoteWritten(static_cast<size_t>(put));
      stalled_slices_ = 0;
      stalled_since_ms_ = -1;
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      if (put < 0 && IsHangupError(errno)) HangUp();
      break;  // full: the rest is buffered, or left to the door
    }
  }
  return taken;
}

void PosixFossil::Receive(Registers& regs) {
  quiet_polls_ = 0;
  if (rx_.empty()) Flush();
  while (rx_.empty() && carrier()) {
    PumpInput(kWaitSliceMs);
    PumpOutput(false);  // telnet answers produced by the read
  }
  regs.ax = 0;
  if (!rx_.empty()) {
    regs.set_al(rx_.front());
    rx_.pop_front();
  }
}

void PosixFossil::Flush() { PumpOutput(true); }

void PosixFossil::HangUp() {
  hung_up_ = true;
  stalled_slices_ = 0;
  DropOutput();
}

void PosixFossil::PumpInput(int timeout_ms) {
  if (!open_ || hung_up_ || rx_.size() >= kReceiveSize) return;
  if (codec_->answers_waiting() >= kMostAnswerBytes) return;  // until they are out
  pollfd p{io_.in_fd, POLLIN, 0};
  int ready = TheLineSyscalls().poll(&p, 1, timeout_ms);
  if (ready <= 0) return;  // nothing, or EINTR: the caller looks again
  uint8_t buf[kReceiveSize];
  size_t room = kReceiveSize - rx_.size();
  long n;
  do {
    n = methods_->read(io_, buf, room);
  } while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && IsHangupError(errno))) {
    HangUp();
    return;
  }
  if (n < 0) return;  // EAGAIN: the data went elsewhere
  std::string keys;
  const size_t queued = tx_.size();
  codec_->Decode(buf, static_cast<size_t>(n), &keys, &tx_);
  if (tx_.size() != queued) answers_out_at_ = written_ + tx_.size();
  rx_.insert(rx_.end(), keys.begin(), keys.end());
}

void PosixFossil::NoteWritten(size_t n) {
  written_ += n;
  if (written_ >= answers_out_at_) codec_->AnswersSent();
}

void PosixFossil::DropOutput() {
  tx_.clear();
  stalled_since_ms_ = -1;
  if (codec_) codec_->AnswersSent();
}

void PosixFossil::PumpOutput(bool wait) {
  while (open_ && !tx_.empty()) {
    if (!carrier()) {
      DropOutput();
      return;
    }
    long n = methods_->write(io_, reinterpret_cast<const uint8_t*>(tx_.data()), tx_.size());
    if (n > 0) {
      tx_.erase(0, static_cast<size_t>(n));
      NoteWritten(static_cast<size_t>(n));
      stalled_slices_ = 0;
      stalled_since_ms_ = -1;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if ((n < 0 && IsHangupError(errno)) || StalledTooLong()) {
      HangUp();  // the peer is gone, or has taken nothing for a minute
    } else if (!wait || !WaitWritable()) {
      return;
    }
  }
}

bool PosixFossil::WaitWritable() {
  pollfd p{io_.out_fd, POLLOUT, 0};
  int ready = TheLineSyscalls().poll(&p, 1, kWaitSliceMs);
  bool gone =
      ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLOUT) == 0;
  if (ready == 0) ++stalled_slices_;
  if (gone || stalled_slices_ >= kStallSlices) {
    HangUp();
    return false;
  }
  return true;  // writable, or interrupted: the writer tries again
}
