// libtelnet does the IAC work and RFC 1143 negotiation (an option missing from the
// table is refused); this file adds the door's offers and the terminal-type
// question, the NVT end-of-line rule on input, and a filter in front of libtelnet
// for subnegotiations.
#include "platform/posix/telnet_codec.h"

#include <libtelnet.h>

#include <cstring>

namespace {
constexpr uint8_t kIac = TELNET_IAC, kSb = TELNET_SB, kSe = TELNET_SE;
constexpr uint8_t kBs = 8;
constexpr uint8_t kTtype = TELNET_TELOPT_TTYPE;
// A terminal type is at most 40 characters (RFC 1091); this is room enough for
// any subnegotiation the door reads.
constexpr size_t kLongestSubnegotiation = 256;

// The door echoes and suppresses go-ahead; it asks the client to suppress
// go-ahead too and, when it chooses the character set by it, to tell its
// terminal type. Nothing else is agreed to.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
const telnet_telopt_t kOptionsAskingTerminalType[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};
}  // namespace

TelnetCodec::TelnetCodec(bool ask_terminal_type)
    : ttype_(ask_terminal_type ? TerminalTypeState::kAsked : TerminalTypeState::kNotAsked) {
  telnet_ =
      telnet_init(ask_terminal_type ? kOptionsAskingTerminalType : kOptions, OnEvent, 0, this);
}

TelnetCodec::~TelnetCodec() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetCodec::Offer(std::string* out) {
  send_ = out;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  if (ttype_ == TerminalTypeState::kAsked) telnet_negotiate(telnet_, TELNET_DO, kTtype);
  send_ = nullptr;
}

void TelnetCodec::Decode(const uint8_t* in, size_t n, std::string* data, std::string* reply) {
  std::string pass;
  pass.reserve(n);
  data_ = data;
  send_ = reply;
  answering_ = true;
  for (size_t i = 0; i < n; ++i) Filter(in[i], &pass);
  HandOn(&pass);
  answering_ = false;
  data_ = nullptr;
  send_ = nullptr;
}

// libtelnet answers every DO of an option it refuses, however often it comes; one
// answer of each kind waiting is all the client can need.
void TelnetCodec::Answer(const char* bytes, size_t n) {
  if (send_ == nullptr) return;
  if (!answering_) {
    send_->append(bytes, n);
    return;
  }
  if (!waiting_.emplace(bytes, n).second) return;
  answers_bytes_ += n;
  send_->append(bytes, n);
}

void TelnetCodec::AnswersSent() {
  waiting_.clear();
  answers_bytes_ = 0;
}

void TelnetCodec::HandOn(std::string* pass) {
  telnet_recv(telnet_, pass->data(), pass->size());
  pass->clear();
}

// Subnegotiations never reach libtelnet as they come. libtelnet keeps one in a
// buffer of 16 KiB and, when a longer one overflows it, reads the rest as typed
// keys; and it starts inflating everything after IAC SB COMPRESS2 IAC SE, asked
// for or not. So a subnegotiation is held here, in a buffer of its own that never
// grows past kLongestSubnegotiation, and handed on whole only when it is the
// terminal type and short enough; every other one is dropped whole, however long.
// IAC and any command but IAC or SE inside one ends it (dropped), and the command
// is read as a command.
void TelnetCodec::Filter(uint8_t byte, std::string* pass) {
  switch (scan_) {
    case Scan::kData:
      if (byte == kIac) {
        scan_ = Scan::kIac;  // held until the command shows whether it opens an SB
      } else {
        pass->push_back(static_cast<char>(byte));
      }
      return;
    case Scan::kSbOption:
      sb_option_ = byte;
      sb_.clear();
      sb_too_long_ = false;
      scan_ = Scan::kSb;
      return;
    case Scan::kSb:
      if (byte == kIac) {
        scan_ = Scan::kSbIac;
      } else {
        KeepSubnegotiationByte(byte);
      }
      return;
    case Scan::kOption:
      pass->push_back(static_cast<char>(byte));
      scan_ = Scan::kData;
      // libtelnet says nothing of a WONT that answers its own DO, so the refusal
      // of the terminal type is seen here, once libtelnet has read what came
      // before it (an answer there wins).
      if (command_ == TELNET_WONT && byte == kTtype) {
        HandOn(pass);
        if (ttype_ == TerminalTypeState::kAsked) ttype_ = TerminalTypeState::kRefused;
      }
      return;
    case Scan::kSbIac:
      if (byte == kIac) {
        KeepSubnegotiationByte(kIac);
        KeepSubnegotiationByte(kIac);
        scan_ = Scan::kSb;
        return;
      }
      EndSubnegotiation(byte == kSe ? pass : nullptr);
      if (byte == kSe) {
        scan_ = Scan::kData;
        return;
      }
      break;  // cut short: the command after IAC is read below
    case Scan::kIac: break;
  }
  if (byte == kSb) {
    scan_ = Scan::kSbOption;
    return;
  }
  pass->push_back(static_cast<char>(kIac));
  pass->push_back(static_cast<char>(byte));
  command_ = byte;
  scan_ = byte >= TELNET_WILL && byte <= TELNET_DONT ? Scan::kOption : Scan::kData;
}

void TelnetCodec::KeepSubnegotiationByte(uint8_t byte) {
  if (sb_.size() < kLongestSubnegotiation) {
    sb_.push_back(static_cast<char>(byte));
  } else {
    sb_too_long_ = true;
  }
}

// pass null: the subnegotiation was cut short and is dropped.
void TelnetCodec::EndSubnegotiation(std::string* pass) {
  if (pass != nullptr && sb_option_ == kTtype && !sb_too_long_) {
    const char head[] = {static_cast<char>(kIac), static_cast<char>(kSb),
                         static_cast<char>(kTtype)};
    const char tail[] = {static_cast<char>(kIac), static_cast<char>(kSe)};
    pass->append(head, sizeof head);
    pass->append(sb_);
    pass->append(tail, sizeof tail);
  }
  sb_.clear();
}

// What libtelnet's telnet_send gives on a line that never compresses (the door
// offers no MCCP), without a callback per run: the runs between IACs whole, each
// IAC doubled.
void TelnetCodec::Encode(const uint8_t* in, size_t n, std::string* out) {
  const uint8_t* end = in + n;
  while (in != end) {
    const auto* iac = static_cast<const uint8_t*>(std::memchr(in, kIac, end - in));
    if (iac == nullptr) {
      out->append(reinterpret_cast<const char*>(in), end - in);
      return;
    }
    out->append(reinterpret_cast<const char*>(in), iac + 1 - in);
    out->push_back(static_cast<char>(kIac));
    in = iac + 1;
  }
}

void TelnetCodec::OnEvent(telnet_t*, telnet_event_t* event, void* self_ptr) {
  auto* self = static_cast<TelnetCodec*>(self_ptr);
  switch (event->type) {
    case TELNET_EV_DATA: self->OnData(event->data.buffer, event->data.size); break;
    case TELNET_EV_SEND: self->Answer(event->data.buffer, event->data.size); break;
    case TELNET_EV_IAC: self->OnCommand(event->iac.cmd); break;
    case TELNET_EV_WILL:
      if (event->neg.telopt == kTtype && self->ttype_ == TerminalTypeState::kAsked)
        telnet_ttype_send(self->telnet_);
      break;
    case TELNET_EV_TTYPE: self->OnTerminalType(event->ttype.cmd, event->ttype.name); break;
    default:  // negotiation answered by libtelnet; errors dropped
      break;
  }
}

void TelnetCodec::OnData(const char* buf, size_t n) {
  if (data_ == nullptr) return;
  for (size_t i = 0; i < n; ++i) {
    char c = buf[i];
    bool drop = after_cr_ && (c == '\0' || c == '\n');
    after_cr_ = (c == '\r');
    if (!drop) data_->push_back(c);
  }
}

// Erase character is the caller's Backspace; every other command (AYT, IP, BRK,
// EL, NOP, ...) is dropped.
void TelnetCodec::OnCommand(unsigned char cmd) {
  if (cmd != TELNET_EC || data_ == nullptr) return;
  data_->push_back(static_cast<char>(kBs));
  after_cr_ = false;
}

// Only the first answer counts: the character set is chosen once, at the start.
void TelnetCodec::OnTerminalType(unsigned char cmd, const char* name) {
  if (cmd != TELNET_TTYPE_IS || ttype_ != TerminalTypeState::kAsked) return;
  terminal_type_ = name != nullptr ? name : "";
  ttype_ = TerminalTypeState::kAnswered;
}
