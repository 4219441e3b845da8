// Telnet on the caller's line, over libtelnet: data out has byte 255 doubled;
// data in loses option negotiation, CR NUL and the LF of CR LF (so Enter is one
// CR). Options the client proposes are refused, except that the door agrees to
// echo and to suppress go-ahead, which is what it does anyway.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;
union telnet_event_t;

class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  /// Decodes bytes from the line: data is appended to *data, answers that must go
  /// back to the peer to *reply. State carries over between calls.
  void Decode(const uint8_t* in, size_t n, std::string* data, std::string* reply);
  /// Encodes data for the line, appending to *out.
  void Encode(const uint8_t* in, size_t n, std::string* out);

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void OnData(const char* buf, size_t n);

  /// Renames the option of IAC SB COMPRESS2 in place (see the .cc).
  void DisarmCompression(std::string* bytes);

  telnet_t* telnet_ = nullptr;
  uint8_t iac_scan_ = 0;         // DisarmCompression's place: 0 data, 1 after IAC, 2 after IAC SB
  std::string* data_ = nullptr;  // where the current call's output goes
  std::string* send_ = nullptr;
  bool after_cr_ = false;  // the last data byte was CR
};
