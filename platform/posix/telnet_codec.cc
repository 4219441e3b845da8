// libtelnet does the IAC work and RFC 1143 negotiation (an option missing from the
// table is refused); this file adds the NVT end-of-line rule on input.
#include "platform/posix/telnet_codec.h"

#include <libtelnet.h>

namespace {
constexpr unsigned char kTelnetEcho = 1;
constexpr unsigned char kTelnetSga = 3;
const telnet_telopt_t kOptions[] = {
    {kTelnetEcho, TELNET_WILL, TELNET_DONT},
    {kTelnetSga, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};
}  // namespace

TelnetCodec::TelnetCodec() { telnet_ = telnet_init(kOptions, OnEvent, 0, this); }

TelnetCodec::~TelnetCodec() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void TelnetCodec::Decode(const uint8_t* in, size_t n, std::string* data, std::string* reply) {
  std::string bytes(reinterpret_cast<const char*>(in), n);
  DisarmCompression(&bytes);
  data_ = data;
  send_ = reply;
  telnet_recv(telnet_, bytes.data(), bytes.size());
  data_ = nullptr;
  send_ = nullptr;
}

// libtelnet starts inflating everything after IAC SB COMPRESS2 IAC SE, asked for
// or not, so a peer could turn all later keys into garbage. The door never offers
// compression: the option byte becomes one (binary) whose subnegotiation is dropped.
void TelnetCodec::DisarmCompression(std::string* bytes) {
  constexpr unsigned char kIac = 255, kSb = 250, kCompress2 = 86, kBinary = 0;
  for (char& c : *bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (iac_scan_ == 2 && b == kCompress2) c = static_cast<char>(kBinary);
    if (iac_scan_ == 1) {
      iac_scan_ = b == kSb ? 2 : 0;
    } else {
      iac_scan_ = b == kIac && iac_scan_ == 0 ? 1 : 0;
    }
  }
}

void TelnetCodec::Encode(const uint8_t* in, size_t n, std::string* out) {
  send_ = out;
  telnet_send(telnet_, reinterpret_cast<const char*>(in), n);
  send_ = nullptr;
}

void TelnetCodec::OnEvent(telnet_t*, telnet_event_t* event, void* self_ptr) {
  auto* self = static_cast<TelnetCodec*>(self_ptr);
  switch (event->type) {
    case TELNET_EV_DATA: self->OnData(event->data.buffer, event->data.size); break;
    case TELNET_EV_SEND:
      if (self->send_ != nullptr) self->send_->append(event->data.buffer, event->data.size);
      break;
    default:  // negotiation answered by libtelnet; commands and errors dropped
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
