// PARDAVEL_LINE values and the lines they name.
#include "platform/posix/line_spec.h"

#include <gtest/gtest.h>

namespace {

// Checks how a setting string becomes a LineSpec: the kind of line, the fields that kind uses and
// whether telnet is spoken on it. ParseLineSpec either fills the spec or fails with a message that
// quotes the value, and SerialDevicePath turns a serial spec and a port number into a device path.
TEST(LineSpec, ParsesEveryForm) {
  using K = LineSpec::Kind;
  struct Case {
    const char* value;
    K kind;
    std::string device;
    int fd;
    std::string host, service;
    bool telnet;
  };
  // A null value is a serial line with no device named. Unused fields stay empty, with fd at -1.
  const Case cases[] = {
      {nullptr, K::kSerial, "", -1, "", "", false},
      {"/dev/ttyUSB0", K::kSerial, "/dev/ttyUSB0", -1, "", "", false},
      {"stdio", K::kStdio, "", -1, "", "", false},
      {"stdio,telnet", K::kStdio, "", -1, "", "", true},
      {"fd:5", K::kFd, "", 5, "", "", false},
      {"fd:12,telnet", K::kFd, "", 12, "", "", true},
      {"tcp:127.0.0.1:2323", K::kTcp, "", -1, "127.0.0.1", "2323", false},
      {"tcp:[::1]:23,telnet", K::kTcp, "", -1, "::1", "23", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    LineSpec spec;
    std::string err;
    ASSERT_TRUE(ParseLineSpec(c.value, &spec, &err)) << err;
    EXPECT_EQ(spec.kind, c.kind);
    EXPECT_EQ(spec.device, c.device);
    EXPECT_EQ(spec.fd, c.fd);
    EXPECT_EQ(spec.host, c.host);
    EXPECT_EQ(spec.service, c.service);
    EXPECT_EQ(spec.telnet, c.telnet);
  }
}

TEST(LineSpec, RejectsValuesThatNameNoLine) {
  // A number must be whole and not negative, and tcp needs both a host and a port.
  for (const char* bad : {"fd:", "fd:-1", "fd:3x", "tcp:host", "tcp::23", "tcp:host:",
                          "ttyS0", "serial"}) {
    SCOPED_TRACE(bad);
    LineSpec spec;
    std::string err;
    EXPECT_FALSE(ParseLineSpec(bad, &spec, &err));
    EXPECT_NE(err.find(bad), std::string::npos) << "the message names the value";
  }
}

TEST(LineSpec, DefaultSerialDeviceFollowsThePort) {
  LineSpec spec;
  EXPECT_EQ(SerialDevicePath(spec, 0), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(spec, 1), "/dev/ttyS1");
  // A named device wins over the port number.
  spec.device = "/dev/ttyUSB0";
  EXPECT_EQ(SerialDevicePath(spec, 1), "/dev/ttyUSB0");
}

}  // namespace
