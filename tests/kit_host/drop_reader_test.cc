// Finding and reading the drop file through the Dos service, on real files in a
// scratch folder: the file or its directory, either letter case, the order in a
// directory that holds several; and every way it is not a drop file (missing, a
// directory without one, a FIFO, too large, empty, cut short, another file's name),
// each one line naming the file, at once. Then a fault sweep over the Dos calls.
#include "kit/host/drops/drop_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "platform/fake/faulty_dos.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/test_dos.h"
#include "tools/fixture/drop_files.h"

namespace {

using fixture::DropDescription;
using fixture::DropHost;
using fixture::DropKind;
namespace fs = std::filesystem;

DropDescription Described(DropHost host, DropKind kind, uint32_t node = 1) {
  DropDescription s;
  s.host = host;
  s.kind = kind;
  s.node = node;
  return s;
}

// Binary mode keeps line ends and zero bytes as given. The stream is a temporary, closed at the
// end of the statement, so the file is complete when the reader opens it.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Bytes(const DropDescription& desc) {
  fixture::Bytes b = fixture::DropFileBytes(desc);
  return std::string(b.begin(), b.end());
}

class DropReader : public ::testing::Test {
 protected:
  void Write(const DropDescription& desc, const std::string& sub = "") {
    std::string err;
    ASSERT_TRUE(fixture::WriteDropFile(dir_.path() + sub, desc, &err)) << err;
  }
  test_support::ScopedTempDir dir_;
  test_support::TestDos dos_;
};

TEST_F(DropReader, TheFileOrTheDirectoryThatHoldsIt) {
  struct Case {
    const char* name;
    std::vector<DropDescription> files;
    std::string given;  // under the scratch folder
    std::string found;  // the file read, under the scratch folder
    DropFormat format;
    // Empty where the format yields no node, as for chain.txt; a DORINFO's comes from its name, 7
    // from DORINFO7.DEF and 12 from DORINFOb.DEF.
    std::optional<uint32_t> node;
  } cases[] = {
      {"the file, named as on disk",
       {Described(DropHost::kSynchronet, DropKind::kDoor32)},
       "DOOR32.SYS",
       "DOOR32.SYS",
       DropFormat::kDoor32Sys,
       1},
      {"the file, named in capitals, on disk in lower case",
       {Described(DropHost::kMystic, DropKind::kDoor32, 3)},
       "DOOR32.SYS",
       "DOOR32.SYS",
       DropFormat::kDoor32Sys,
       3},
      {"the directory",
       {Described(DropHost::kEnigma, DropKind::kDoor32, 2)},
       "",
       "door32.sys",
       DropFormat::kDoor32Sys,
       2},
      {"the directory with a slash after it",
       {Described(DropHost::kTalisman, DropKind::kChainTxt)},
       "./",
       "chain.txt",
       DropFormat::kChainTxt,
       {}},
      {"WWIV's directory of every kind: DOOR32.SYS first",
       {Described(DropHost::kWwiv, DropKind::kChainTxt),
        Described(DropHost::kWwiv, DropKind::kDorInfo),
        Described(DropHost::kWwiv, DropKind::kDoorSys),
        Described(DropHost::kWwiv, DropKind::kDoor32)},
       "",
       "door32.sys",
       DropFormat::kDoor32Sys,
       1},
      {"DOOR.SYS before CHAIN.TXT and DORINFO",
       {Described(DropHost::kMystic, DropKind::kChainTxt),
        Described(DropHost::kMystic, DropKind::kDoorSys)},
       "",
       "DOOR.SYS",
       DropFormat::kDoorSys,
       1},
      {"a DORINFO of node 7 in the directory: its node from the name",
       {Described(DropHost::kSynchronet, DropKind::kDorInfo, 7)},
       "",
       "DORINFO7.DEF",
       DropFormat::kDorInfoDef,
       7},
      {"a DORINFO named as the file: ENiGMA's node 12",
       {Described(DropHost::kEnigma, DropKind::kDorInfo, 12)},
       "DORINFOb.DEF",
       "DORINFOb.DEF",
       DropFormat::kDorInfoDef,
       12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each row: a file left by an earlier row could be found first and change
    // which one the search picks.
    test_support::ScopedTempDir row;
    for (const DropDescription& desc : c.files) {
      std::string err;
      ASSERT_TRUE(fixture::WriteDropFile(row.path(), desc, &err)) << err;
    }
    DropFound found;
    std::string why;
    ASSERT_TRUE(ReadDropFile(dos_, row.path() + c.given, &found, &why)) << why;
    // Letter case is ignored because a name given in capitals may match a file kept in lower case,
    // and the table does not fix which spelling is reported.
    EXPECT_TRUE(SameNoCase(found.path, row.path() + c.found)) << found.path;
    // Whether the file, the folder or the folder with ./ after it was given, the directory comes
    // out in one form, ending in a slash.
    EXPECT_EQ(found.directory, row.path());
    EXPECT_EQ(found.drop.format, c.format);
    EXPECT_EQ(found.drop.node, c.node);
    EXPECT_FALSE(found.drop.real_name.empty());
  }
}

TEST_F(DropReader, WhatIsNoReadableDropFileIsRefusedAtOnceWithOneLine) {
  const std::string d = dir_.path();
  fs::create_directories(d + "EMPTY");
  Put(d + "EMPTY/DOOR32.SYS", "");
  fs::create_directories(d + "NOTHING");
  Put(d + "NOTHING/EXITINFO.BBS", "x");
  fs::create_directories(d + "DIRNAMED/DOOR32.SYS");
  fs::create_directories(d + "FIFO");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so the
  // reader has to find out what kind of file it is without waiting.
  ASSERT_EQ(mkfifo((d + "FIFO/DOOR32.SYS").c_str(), 0644), 0);
  fs::create_directories(d + "HUGE");
  { std::ofstream(d + "HUGE/DOOR32.SYS"); }
  // Sets the length to 1073741824 bytes without writing them; a refusal by size needs none of the
  // content.
  fs::resize_file(d + "HUGE/DOOR32.SYS", uintmax_t{1} << 30);
  fs::create_directories(d + "JUSTOVER");
  // One byte past the limit, 65536 + 1 = 65537, the smallest size to be refused for its length.
  Put(d + "JUSTOVER/DOOR.SYS", std::string(kMaxDropFileBytes + 1, '\n'));
  fs::create_directories(d + "CUT");
  DropDescription cut = Described(DropHost::kSynchronet, DropKind::kDoor32);
  cut.keep_lines = 8;
  Put(d + "CUT/DOOR32.SYS", Bytes(cut));
  fs::create_directories(d + "GARBAGE");
  // The length 10 is passed because the text holds zero bytes; without it the string would end
  // before the first of them. That zero, the fourth byte, is what the message reports.
  Put(d + "GARBAGE/CHAIN.TXT", std::string("MZ\x90\0\x03\0\0\0\x04\0", 10));  // a DOS program
  // The content is a complete DOOR32.SYS, so the name alone is the ground for refusal.
  Put(d + "EXITINFO.BBS", Bytes(Described(DropHost::kSynchronet, DropKind::kDoor32)));
  struct Case {
    const char* name;
    std::string given;
    std::string why;
  } cases[] = {
      {"missing", d + "GONE/DOOR32.SYS", d + "GONE/DOOR32.SYS: No such file or directory"},
      {"missing in a folder that is there", d + "DOOR32.SYS",
       d + "DOOR32.SYS: No such file or directory"},
      {"a directory without a drop file", d + "NOTHING",
       d + "NOTHING: no drop file in it (DOOR32.SYS, DOOR.SYS, CHAIN.TXT, DORINFO1.DEF)"},
      {"a directory named DOOR32.SYS", d + "DIRNAMED/DOOR32.SYS",
       d + "DIRNAMED/DOOR32.SYS: no drop file in it (DOOR32.SYS, DOOR.SYS, CHAIN.TXT, "
           "DORINFO1.DEF)"},
      {"a FIFO", d + "FIFO/DOOR32.SYS", d + "FIFO/DOOR32.SYS: not a regular file"},
      {"a FIFO found in its directory", d + "FIFO", d + "FIFO/DOOR32.SYS: not a regular file"},
      {"a gigabyte", d + "HUGE/DOOR32.SYS",
       d + "HUGE/DOOR32.SYS: 1073741824 bytes, too large for a drop file (64 KiB)"},
      {"a byte over 64 KiB", d + "JUSTOVER",
       d + "JUSTOVER/DOOR.SYS: 65537 bytes, too large for a drop file (64 KiB)"},
      {"empty", d + "EMPTY/DOOR32.SYS", d + "EMPTY/DOOR32.SYS: the file is empty"},
      {"cut short", d + "CUT",
       d + "CUT/DOOR32.SYS: line 9: missing, the file ends after line 8 "
           "of the 11 it needs"},
      {"garbage", d + "GARBAGE/chain.txt",
       d + "GARBAGE/chain.txt: line 1: control byte 0 in the text: not a drop file"},
      {"another file's name", d + "EXITINFO.BBS",
       d + "EXITINFO.BBS: not a drop file's name (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF, "
           "CHAIN.TXT)"},
      {"nothing named", "", "no drop file named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t0 = std::chrono::steady_clock::now();
    DropFound found;
    std::string why;
    EXPECT_FALSE(ReadDropFile(dos_, c.given, &found, &why));
    // The whole text is compared, with the path spelled as it was given: chain.txt stays in lower
    // case although the file is CHAIN.TXT.
    EXPECT_EQ(why, c.why);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "it waited";
  }
}

// A file the system will not let the door read (as root nothing is refused, so the
// Dos double refuses it).
TEST_F(DropReader, AnUnreadableFileIsNamed) {
  Write(Described(DropHost::kSynchronet, DropKind::kDoor32));
  FaultyDos faulty(&dos_);
  // Refuses the open by name; the file itself is there and complete.
  faulty.FailOpen("DOOR32.SYS", kDosAccessDenied);
  DropFound found;
  std::string why;
  EXPECT_FALSE(ReadDropFile(faulty, dir_.path() + "DOOR32.SYS", &found, &why));
  EXPECT_EQ(why, dir_.path() + "DOOR32.SYS: DOS error 5");
  // A drop file that is there but cannot be opened ends the search with its own error. Passing
  // over it would report that the folder holds none.
  EXPECT_FALSE(ReadDropFile(faulty, dir_.path(), &found, &why)) << "nor found in its directory";
  EXPECT_EQ(why, dir_.path() + "DOOR32.SYS: DOS error 5");
}

// Every Dos call the reading makes fails in turn, once and then for good: each run
// ends with a refusal that names the file, or (a fault that did no harm) the values.
TEST_F(DropReader, FaultSweep) {
  Write(Described(DropHost::kSynchronet, DropKind::kDoor32));
  const std::string path = dir_.path() + "DOOR32.SYS";
  for (bool persistent : {false, true}) {
    // Has no end condition of its own: n grows until the reading makes fewer than n calls, so no
    // fault fires, and that run ends the loop.
    for (int n = 1;; ++n) {
      SCOPED_TRACE((persistent ? "persistent fault at call " : "fault at call ") +
                   std::to_string(n));
      // A new double for each run, so call n is counted from the start of this reading.
      FaultyDos faulty(&dos_);
      faulty.FailFileCall(n, persistent);
      DropFound found;
      std::string why;
      bool ok = ReadDropFile(faulty, path, &found, &why);
      if (faulty.faults_fired() == 0) {
        EXPECT_TRUE(ok) << why;
        break;
      }
      EXPECT_FALSE(ok);
      // rfind with position 0 looks at the start of the text alone, so this asks whether the
      // reason begins with the path.
      EXPECT_EQ(why.rfind(path + ": ", 0), 0u) << why;
      // Ends the test if the twentieth run still meets a fault, as the loop would otherwise go on
      // for good.
      ASSERT_LT(n, 20) << "the sweep does not end";
    }
  }
}

}  // namespace
