// PARDAVEL_LINE values and the lines they name.
#include "platform/posix/line_choice.h"

#include <gtest/gtest.h>

namespace {

TEST(LineChoice, ParsesEveryForm) {
  using K = LineChoice::Kind;
  struct Case {
    const char* value;
    K kind;
    std::string device;
    int fd;
    std::string host, service;
    bool telnet;
  };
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
    LineChoice choice;
    std::string err;
    ASSERT_TRUE(ParseLineChoice(c.value, &choice, &err)) << err;
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(choice.device, c.device);
    EXPECT_EQ(choice.fd, c.fd);
    EXPECT_EQ(choice.host, c.host);
    EXPECT_EQ(choice.service, c.service);
    EXPECT_EQ(choice.telnet, c.telnet);
  }
}

TEST(LineChoice, RejectsValuesThatNameNoLine) {
  for (const char* bad :
       {"fd:", "fd:-1", "fd:3x", "tcp:host", "tcp::23", "tcp:host:", "ttyS0", "serial"}) {
    SCOPED_TRACE(bad);
    LineChoice choice;
    std::string err;
    EXPECT_FALSE(ParseLineChoice(bad, &choice, &err));
    EXPECT_NE(err.find(bad), std::string::npos) << "the message names the value";
  }
}

TEST(LineChoice, DefaultSerialDeviceFollowsThePort) {
  LineChoice choice;
  EXPECT_EQ(SerialDevicePath(choice, 0), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(choice, 1), "/dev/ttyS1");
  choice.device = "/dev/ttyUSB0";
  EXPECT_EQ(SerialDevicePath(choice, 1), "/dev/ttyUSB0");
}

}  // namespace
