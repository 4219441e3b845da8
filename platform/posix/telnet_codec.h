// Telnet on the caller's line, over libtelnet: the door's opening offers (it
// echoes and suppresses go-ahead, and may ask the terminal type); data out has
// byte 255 doubled; data in loses option negotiation, CR NUL and the LF of CR LF
// (so Enter is one CR), and IAC EC becomes BS. Options the client proposes are
// refused, except those the door offers itself. An answer that is still waiting
// to be sent is not queued again, so a client that repeats itself and never reads
// cannot grow the queue.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

struct telnet_t;
union telnet_event_t;

class TelnetCodec {
 public:
  /// ask_terminal_type: the opening asks the client for its terminal type.
  explicit TelnetCodec(bool ask_terminal_type = false);
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  /// The door's opening, appended to *out: WILL ECHO, WILL SGA, DO SGA, and DO
  /// TTYPE when the terminal type is asked for.
  void Offer(std::string* out);
  /// Decodes bytes from the line: data is appended to *data, answers that must go
  /// back to the peer to *reply, each only when the same answer is not waiting
  /// already. State carries over between calls.
  void Decode(const uint8_t* in, size_t n, std::string* data, std::string* reply);
  /// The answers given so far have left for the line: the same ones may be given
  /// again.
  void AnswersSent();
  /// Bytes of answers given since the last AnswersSent.
  size_t answers_waiting() const { return answers_bytes_; }
  /// Encodes data for the line, appending to *out.
  void Encode(const uint8_t* in, size_t n, std::string* out);

  /// The terminal type has come, or will not: it was not asked for, or refused.
  bool terminal_type_settled() const { return ttype_ != TerminalTypeState::kAsked; }
  /// The client's terminal type as it answered; empty when none came.
  const std::string& terminal_type() const { return terminal_type_; }

 private:
  enum class TerminalTypeState : uint8_t { kNotAsked, kAsked, kAnswered, kRefused };
  // Where the subnegotiation filter is in the stream (see the .cc).
  enum class Scan : uint8_t { kData, kIac, kOption, kSbOption, kSb, kSbIac };

  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void OnData(const char* buf, size_t n);
  void OnCommand(unsigned char cmd);
  void OnTerminalType(unsigned char cmd, const char* name);

  /// Passes one byte from the line on to libtelnet (*pass), or holds it while
  /// it belongs to a subnegotiation.
  void Filter(uint8_t byte, std::string* pass);
  /// Lets libtelnet read what the filter has passed so far.
  void HandOn(std::string* pass);
  void KeepSubnegotiationByte(uint8_t byte);
  void EndSubnegotiation(std::string* pass);

  void Answer(const char* bytes, size_t n);

  telnet_t* telnet_ = nullptr;
  bool answering_ = false;         // inside Decode: what libtelnet sends is an answer
  std::set<std::string> waiting_;  // the answers not yet sent
  size_t answers_bytes_ = 0;
  std::string* data_ = nullptr;  // where the current call's output goes
  std::string* send_ = nullptr;
  bool after_cr_ = false;  // the last data byte was CR
  TerminalTypeState ttype_ = TerminalTypeState::kNotAsked;
  std::string terminal_type_;
  Scan scan_ = Scan::kData;
  uint8_t command_ = 0;  // the last command after IAC
  uint8_t sb_option_ = 0;
  bool sb_too_long_ = false;
  std::string sb_;  // the subnegotiation being received, IAC IAC kept doubled
};
