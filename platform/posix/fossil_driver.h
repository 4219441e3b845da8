// The FOSSIL driver of this platform: interrupt 14h functions 00h-06h, 09h, 0Ah
// over one line (serial device, stdio, inherited descriptor or TCP; optionally
// telnet and UTF-8), with a receive and a transmit buffer. Output leaves when the
// buffer fills, whenever the door waits and at a status poll that does not follow a
// write at once, so a prompt is out before its answer is due.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/posix/line_choice.h"
#include "platform/posix/line_methods.h"
#include "platform/serial.h"

class LineCodec;

class PosixFossil : public SerialDriver {
 public:
  static constexpr size_t kReceiveSize = 4096;
  // 63 KiB: short strings leave in writes of about the size a socket takes at once
  // (half the buffer meant twice the writes and wake-ups of the reader); a prompt
  // still leaves at once, as every wait sends what is buffered. Below a FOSSIL
  // block's largest count, so one block can still be more than the buffer holds.
  static constexpr size_t kTransmitSize = 64512;
  /// A block at least this long that would fill the buffer of a line that passes
  /// bytes as they are leaves from the door's memory; a shorter one tops up the
  /// buffer, which leaves whole.
  static constexpr size_t kWriteThroughSize = 8192;
  static constexpr int kCarrierPollMs = 1000;
  /// Telnet answers waiting to be sent, at most: while they fill this, the line is
  /// not read (a client that never reads cannot make the door answer without end).
  static constexpr size_t kMostAnswerBytes = 1024;
  /// Status polls in a row that found nothing before the driver looks at the line
  /// on every kLookEvery-th such poll only (see Status).
  static constexpr unsigned kQuietPolls = 64;
  static constexpr unsigned kLookEvery = 1024;

  /// Nothing is opened until function 04h names the port.
  explicit PosixFossil(const LineChoice& choice);
  ~PosixFossil() override;
  PosixFossil(const PosixFossil&) = delete;
  PosixFossil& operator=(const PosixFossil&) = delete;

  void Interrupt14(Registers& regs) override;
  /// Takes what fits in the transmit buffer, writing it out when full (as far as the
  /// line takes it at once); never waits for the line.
  void BlockWrite(Registers& regs, const uint8_t* block) override;

  /// A line that has output waiting and takes none of it for this long counts as
  /// hung up, whatever the door is waiting for meanwhile.
  static constexpr long long kStallMs = 60000;
  /// While it takes nothing, the line is offered the output again this often: a
  /// socket, pipe or terminal reports room only once much of its buffer is free,
  /// so a caller who reads a little would never be seen to.
  static constexpr int kStalledRetryMs = 1000;

  /// Sends everything buffered, waiting for the line to take it. Ends on hang-up,
  /// and a line that takes nothing for a minute counts as hung up.
  void Flush();
  /// Sends what of the buffered output the line takes at once (an idle wait does,
  /// which also starts the status polls' run afresh).
  void PumpOutputNow();
  bool has_pending_output() const { return open_ && !tx_.empty(); }
  bool has_output_room() const { return tx_.size() < kTransmitSize; }
  /// How often an idle wait must wake to ask a carrier that no descriptor reports
  /// (a serial device's DCD); -1 when the line's descriptors tell of a hang-up.
  int carrier_poll_ms() const;
  /// Milliseconds until a line that takes none of the output waiting for it has
  /// done so for kStallMs (an idle wait ends then, and the next pump hangs up);
  /// -1 while it takes what it is given, or nothing waits.
  int ms_until_stalled() const;
  /// The descriptor that delivers input, or -1 when no line is open.
  int input_fd() const { return open_ ? io_.in_fd : -1; }
  /// The descriptor output goes to, or -1.
  int output_fd() const { return open_ ? io_.out_fd : -1; }
  bool has_buffered_input() const { return !rx_.empty(); }
  bool carrier() const;
  /// Why the last function 04h found no line.
  const std::string& last_error() const { return last_error_; }

 private:
  void Status(Registers& regs);
  uint16_t StatusWord() const;
  uint16_t StatusWord(bool carrier_on) const;
  void SetRate(Registers& regs);
  void Transmit(Registers& regs);
  /// Into the transmit buffer through the line's output stage (UTF-8, telnet).
  void Queue(const uint8_t* bytes, size_t n);
  /// A block that passes as it is and would fill the buffer: what is buffered goes
  /// first, then the block straight from the door's memory, as far as the line
  /// takes it now. Returns the block's bytes taken.
  size_t WriteThrough(const uint8_t* block, size_t n);
  void Receive(Registers& regs);
  void Init(Registers& regs);
  /// Sends the line's opening and, where the client's terminal type chooses the
  /// character set, waits a little for it.
  void StartLine();
  void AwaitTerminalType();
  void Release();
  void SetDtr(const Registers& regs);
  void PurgeOutput();
  void PurgeInput();

  /// Reads what the line has within timeout_ms (0: only what is there now).
  void PumpInput(int timeout_ms);
  /// Writes buffered output; with wait false only what the line takes at once.
  void PumpOutput(bool wait);
  bool WaitWritable();
  /// The line took nothing just now: true once that has gone on for kStallMs.
  bool StalledTooLong();
  void HangUp();
  void Close();

  LineChoice choice_;
  const LineMethods* methods_;
  LineIo io_;
  bool open_ = false;
  bool hung_up_ = false;
  /// Output bytes written, and the count at which the last telnet answers are out.
  void NoteWritten(size_t n);
  void DropOutput();

  int stalled_slices_ = 0;            // waits in a row in which the line took nothing
  long long stalled_since_ms_ = -1;   // since when it has taken nothing; -1 while it takes
  uint64_t written_ = 0;              // bytes the line has taken
  uint64_t answers_out_at_ = 0;       // written_ once the answers queued so far are out
  unsigned quiet_polls_ = 0;          // status polls in a row that found no input
  bool just_written_ = false;         // the door wrote since the last status poll
  std::unique_ptr<LineCodec> codec_;  // the line's output and input stages
  std::deque<uint8_t> rx_;
  std::string tx_;  // encoded bytes waiting for the line
  std::string last_error_;
};
