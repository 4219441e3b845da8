// The real DOS file service in a temporary directory: path mapping, names without
// regard to case (an exact match first), open modes, reads and writes with DOS
// error codes, appending, the case-insensitive environment, and directory search.
#include "platform/posix/posix_dos.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;

class PosixDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok()) << scratch_.error();
    unsetenv("PARDAVEL_DRIVE_C");
    unsetenv("PARDAVEL_DRIVE_D");
  }
  void TearDown() override {
    unsetenv("PARDAVEL_DRIVE_C");
    unsetenv("PARDAVEL_DRIVE_D");
    unsetenv("PARDAVEL_TEST_VAR");
    unsetenv("pardavel_test_var");
  }
  void Put(const std::string& rel, const std::string& text) {
    std::ofstream(dir_ + "/" + rel, std::ios::binary) << text;
  }
  std::string Slurp(const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test_support::ScopedTempDir scratch_{test_support::ScopedTempDir::Enter::kYes};
  // The folder as MapPath names it, without the closing '/'.
  const std::string dir_ = scratch_.path().substr(0, scratch_.path().size() - 1);
  char* argv0_ = const_cast<char*>("pardavel");
  PosixDos dos_{1, &argv0_};
};

TEST_F(PosixDosTest, CommandTailJoinsArgumentsWithSingleBlanksAndKeepsThemApart) {
  std::vector<std::string> words = {"pardavel", "-T:45", "-Area:12 -P:2", "", "x"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  PosixDos dos(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(dos.CommandTail(), "-T:45 -Area:12 -P:2  x");
  EXPECT_EQ(dos_.CommandTail(), "");
  // Argument by argument, blanks inside one kept.
  EXPECT_EQ(dos.CommandArguments(), (std::vector<std::string>{"-T:45", "-Area:12 -P:2", "", "x"}));
  EXPECT_TRUE(dos_.CommandArguments().empty());
}

TEST_F(PosixDosTest, MapPath) {
  setenv("PARDAVEL_DRIVE_C", "/srv/bbs", 1);
  setenv("PARDAVEL_DRIVE_D", "rel", 1);
  struct Case {
    std::string path, want;
  } cases[] = {
      {"C:\\RA\\NODES.RA", "/srv/bbs/RA/NODES.RA"},
      {"c:\\ra\\msgbase\\", "/srv/bbs/ra/msgbase"},
      {"C:", "/srv/bbs"},
      {"C:\\", "/srv/bbs"},
      {"C:RA", "/srv/bbs/RA"},
      {"C:\\RA\\..\\..\\..", "/srv/bbs"},  // never above the drive's root
      {"D:\\x", dir_ + "/rel/x"},
      {"E:\\RA\\Notes.Txt", "/RA/Notes.Txt"},  // an unmapped drive is the root
      {"", dir_},
      {".", dir_},
      {"sub\\.\\file.txt", dir_ + "/sub/file.txt"},
      {"..\\", fs::path(dir_).parent_path().string()},
      {"/var//log/./x/../y", "/var/log/y"},
      {"\\RA\\X", "/RA/X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dos_.MapPath(c.path), c.want);
    EXPECT_EQ(dos_.FullPath(c.path), c.want);
  }
}

TEST_F(PosixDosTest, ResolveExistingMatchesNamesWithoutCase) {
  fs::create_directory(dir_ + "/MsgBase");
  Put("MsgBase/notes.txt", "lower");
  Put("MsgBase/NOTES.TXT", "upper");
  Put("MsgBase/Mixed.Dat", "m");
  struct Case {
    std::string path, want;
  } cases[] = {
      {"MsgBase/notes.txt", dir_ + "/MsgBase/notes.txt"},  // exact match wins
      {"MSGBASE\\NOTES.TXT", dir_ + "/MsgBase/NOTES.TXT"},
      {"msgbase\\Notes.Txt", dir_ + "/MsgBase/NOTES.TXT"},  // of two, byte order first
      {"MSGBASE\\MIXED.DAT", dir_ + "/MsgBase/Mixed.Dat"},
      {"msgbase\\New.Log", dir_ + "/MsgBase/New.Log"},  // missing: kept as given
      {"nodir\\Sub\\f", dir_ + "/nodir/Sub/f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dos_.ResolveExisting(c.path), c.want);
  }
}

TEST_F(PosixDosTest, OpenFindsTheFileInAnyCase) {
  Put("BULLETIN.TXT", "hello");
  FileHandle h = -1;
  ASSERT_EQ(dos_.Open("Bulletin.Txt", kModeReadDenyNone, &h), kDosOk);
  char buf[8];
  uint32_t got = 0;
  ASSERT_EQ(dos_.Read(h, buf, 5, &got), kDosOk);
  EXPECT_EQ(std::string(buf, got), "hello");
  EXPECT_EQ(dos_.Close(h), kDosOk);
}

// Which file an open takes when the name is not spelled as on disk: the name as
// given, even a link that leads nowhere; then, of the names equal without case, the
// first in byte order, whether the open finds it by its capitals or by a look
// through the directory.
TEST_F(PosixDosTest, OpenTakesTheNameAsGivenThenTheFirstInByteOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // each holds its own name
    const char* link;                // a link by this name leads nowhere, unless null
    const char* open;
    uint16_t result;
    const char* read;
  } cases[] = {
      {"as given", {"Users.BBS", "USERS.BBS"}, nullptr, "Users.BBS", kDosOk, "Users.BBS"},
      {"in capitals", {"USERS.BBS", "users.bbs"}, nullptr, "Users.BBS", kDosOk, "USERS.BBS"},
      {"no capitals: the directory says",
       {"users.bbs", "Users.bbs"},
       nullptr,
       "USERS.bbs",
       kDosOk,
       "Users.bbs"},
      {"a link as given leads nowhere",
       {"USERS.BBS"},
       "Users.BBS",
       "Users.BBS",
       kDosFileNotFound,
       ""},
      {"a directory in another case",
       {"Sub/USERS.BBS"},
       nullptr,
       "SUB\\users.bbs",
       kDosOk,
       "Sub/USERS.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScopedTempDir scratch(test_support::ScopedTempDir::Enter::kYes);
    ASSERT_TRUE(scratch.ok());
    fs::create_directory("Sub");
    for (const std::string& f : c.files) std::ofstream(f, std::ios::binary) << f;
    if (c.link != nullptr) fs::create_symlink("nowhere", c.link);
    FileHandle h = -1;
    ASSERT_EQ(dos_.Open(c.open, kModeReadDenyNone, &h), c.result);
    if (c.result != kDosOk) continue;
    char buf[32];
    uint32_t got = 0;
    ASSERT_EQ(dos_.Read(h, buf, sizeof buf, &got), kDosOk);
    EXPECT_EQ(std::string(buf, got), c.read);
    EXPECT_EQ(dos_.Close(h), kDosOk);
  }
}

// Create through a link as given that leads nowhere makes the link's file; a file
// that differs from it only in case is never cut on the way.
TEST_F(PosixDosTest, CreateThroughALinkLeavesTheCapitalsFileWhole) {
  Put("OLD.LOG", "keep");
  fs::create_symlink("target.log", dir_ + "/Old.Log");
  FileHandle h = -1;
  ASSERT_EQ(dos_.Create("Old.Log", &h), kDosOk);
  uint32_t put = 0;
  ASSERT_EQ(dos_.Write(h, "new", 3, &put), kDosOk);
  EXPECT_EQ(dos_.Close(h), kDosOk);
  EXPECT_EQ(Slurp("OLD.LOG"), "keep");
  EXPECT_EQ(Slurp("target.log"), "new");
}

// The open's own look answers the first size asked, and only that one: a size asked
// after a write, or asked again while another writer appends, is looked at afresh.
TEST_F(PosixDosTest, SizeFollowsWritesOfOursAndOfOthersAfterTheOpen) {
  Put("GROW.LOG", "0123456789");
  FileHandle h = -1;
  ASSERT_EQ(dos_.OpenAppend("grow.log", kModeReadWriteDenyNone, &h), kDosOk);
  uint32_t size = 0, put = 0;
  ASSERT_EQ(dos_.Size(h, &size), kDosOk);
  EXPECT_EQ(size, 10u);
  std::ofstream(dir_ + "/GROW.LOG", std::ios::binary | std::ios::app) << "abcde";
  ASSERT_EQ(dos_.Size(h, &size), kDosOk);
  EXPECT_EQ(size, 15u) << "another writer's lines";
  ASSERT_EQ(dos_.Write(h, "xyz", 3, &put), kDosOk);
  ASSERT_EQ(dos_.Size(h, &size), kDosOk);
  EXPECT_EQ(size, 18u) << "our own line";
  EXPECT_EQ(dos_.Close(h), kDosOk);

  // A lock may have waited for a writer that grew the file: the size after it is new.
  struct Lock {
    const char* name;
    std::function<uint16_t(FileHandle)> take;
  } locks[] = {
      {"a record lock", [&](FileHandle f) { return dos_.ReadLockRegion(f, 0, 4, 0); }},
      {"a whole-file lock", [&](FileHandle f) { return dos_.ShareLockFile(f, 0); }},
      {"a region lock",
       [&](FileHandle f) {
         bool carry = false;
         return dos_.RegionLock(f, 0, 0, 4, &carry);
       }},
  };
  for (const Lock& lock : locks) {
    SCOPED_TRACE(lock.name);
    ASSERT_EQ(dos_.OpenAppend("GROW.LOG", kModeReadWriteDenyNone, &h), kDosOk);
    ASSERT_EQ(lock.take(h), kDosOk);
    std::ofstream(dir_ + "/GROW.LOG", std::ios::binary | std::ios::app) << "+";
    ASSERT_EQ(dos_.Size(h, &size), kDosOk);
    EXPECT_EQ(size, static_cast<uint32_t>(fs::file_size(dir_ + "/GROW.LOG")));
    EXPECT_EQ(dos_.Close(h), kDosOk);
  }

  ASSERT_EQ(dos_.Open("GROW.LOG", kModeReadDenyNone, &h), kDosOk);
  const uint8_t* bytes = nullptr;
  uint32_t got = 0;
  ASSERT_EQ(dos_.View(h, 0, 64, &bytes, &got), kDosOk);
  EXPECT_EQ(got, 21u);
  std::ofstream(dir_ + "/GROW.LOG", std::ios::binary | std::ios::app) << "!";
  ASSERT_EQ(dos_.View(h, 0, 64, &bytes, &got), kDosOk);
  EXPECT_EQ(got, 22u) << "the next view looks again";
  EXPECT_EQ(dos_.Close(h), kDosOk);
}

TEST_F(PosixDosTest, OpenModesAndErrors) {
  Put("data.bin", "0123456789");
  fs::create_directory(dir_ + "/adir");
  struct Case {
    const char* name;
    std::string path;
    uint8_t mode;
    uint16_t open_result;
    uint16_t write_result;  // writing one byte after a successful open
  } cases[] = {
      {"32 is read-only", "data.bin", kModeReadDenyWrite, kDosOk, kDosAccessDenied},
      {"64 is read-only", "DATA.BIN", kModeReadDenyNone, kDosOk, kDosAccessDenied},
      {"66 reads and writes", "Data.Bin", kModeReadWriteDenyNone, kDosOk, kDosOk},
      {"write-only access", "data.bin", 0x41, kDosOk, kDosOk},
      {"unknown access code", "data.bin", 0x43, 12, 0},
      {"unknown sharing code", "data.bin", 0x70, 12, 0},
      {"missing file", "none.bin", kModeReadDenyNone, kDosFileNotFound, 0},
      {"missing directory", "nodir\\none.bin", kModeReadDenyNone, kDosPathNotFound, 0},
      {"a directory is no file", "ADIR", kModeReadDenyNone, kDosAccessDenied, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle h = 123;
    ASSERT_EQ(dos_.Open(c.path, c.mode, &h), c.open_result);
    if (c.open_result != kDosOk) {
      EXPECT_EQ(h, -1);
      continue;
    }
    uint32_t put = 99;
    EXPECT_EQ(dos_.Write(h, "X", 1, &put), c.write_result);
    EXPECT_EQ(put, c.write_result == kDosOk ? 1u : 0u);
    EXPECT_EQ(dos_.Close(h), kDosOk);
  }
  EXPECT_EQ(Slurp("data.bin"), "X123456789");  // the two writable opens wrote at 0
}

TEST_F(PosixDosTest, AFailedOpenIsKeptForTheSysopInTheSystemsWords) {
  Put("HERE.BIN", "x");
  fs::create_directory(dir_ + "/folder");
  EXPECT_EQ(dos_.LastOpenFailure(), "") << "nothing failed yet";
  struct Case {
    const char* name;
    std::string path;
    uint8_t mode;
    std::string want;  // after the open; unchanged by one that worked
  };
  const Case cases[] = {
      {"a missing file", "MISSING.BIN", kModeReadDenyNone,
       dir_ + "/MISSING.BIN: No such file or directory"},
      {"a file that opens leaves the last failure", "here.bin", kModeReadDenyNone,
       dir_ + "/MISSING.BIN: No such file or directory"},
      {"a folder", "folder", kModeReadDenyNone, dir_ + "/folder: Is a directory"},
      {"a missing folder on the way", "nowhere/X.BIN", kModeReadDenyNone,
       dir_ + "/nowhere/X.BIN: No such file or directory"},
      {"an open mode DOS lacks", "HERE.BIN", 7, dir_ + "/HERE.BIN: open mode 7 unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle h = -1;
    if (dos_.Open(c.path, c.mode, &h) == kDosOk) dos_.Close(h);
    EXPECT_EQ(dos_.LastOpenFailure(), c.want);
  }
}

// As on DOS, a short read writes what it read and nothing past it: a reader goes by
// the count, and a big block a short file fills a little of is not cleared whole.
TEST_F(PosixDosTest, ShortReadSaysSoAndLeavesTheRestOfTheBufferAlone) {
  Put("rec.dat", "abc");
  FileHandle h = -1;
  ASSERT_EQ(dos_.Open("rec.dat", kModeReadDenyNone, &h), kDosOk);
  char buf[6] = {'z', 'z', 'z', 'z', 'z', 'z'};
  uint32_t got = 0;
  ASSERT_EQ(dos_.Read(h, buf, 6, &got), kDosOk);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buf, 6), "abczzz");
  ASSERT_EQ(dos_.Read(h, buf, 2, &got), kDosOk);  // at the end: nothing, no error
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(std::string(buf, 2), "ab");
  EXPECT_EQ(dos_.Close(h), kDosOk);
}

// The ranges of records through a mapping that follows the file: grown when it
// grows, and bounded by what is there when it shrinks.
TEST_F(PosixDosTest, RecordRangesFollowTheFilesSize) {
  Put("rec.dat", "AAAAaaaaBBBBbbbbCCCCcccc");
  FileHandle h = -1;
  ASSERT_EQ(dos_.Open("rec.dat", kModeReadDenyNone, &h), kDosOk);
  const RecordRange ranges[] = {{0, 2}, {6, 2}};
  auto ranged = [&](uint32_t offset, uint32_t count, uint32_t* records) {
    std::string into(8 * count, '.');
    EXPECT_EQ(dos_.ReadRecordRanges(h, offset, 8, count, ranges, 2,
                                    reinterpret_cast<uint8_t*>(into.data()), records),
              kDosOk);
    std::string shown;  // the ranges alone: other bytes may or may not be copied
    for (uint32_t r = 0; r < *records; ++r)
      shown += into.substr(8 * r, 2) + into.substr(8 * r + 6, 2);
    return shown;
  };
  uint32_t records = 99;
  EXPECT_EQ(ranged(0, 4, &records), "AAaaBBbbCCcc");
  EXPECT_EQ(records, 3u) << "a short count is the file's end";
  std::ofstream(dir_ + "/rec.dat", std::ios::binary | std::ios::app) << "DDDDdddd";
  EXPECT_EQ(ranged(24, 1, &records), "DDdd");
  EXPECT_EQ(records, 1u) << "a record added since is read";
  fs::resize_file(dir_ + "/rec.dat", 12);
  EXPECT_EQ(ranged(0, 4, &records), "AAaa");
  EXPECT_EQ(records, 1u) << "the records cut away are not read from the old mapping";
  EXPECT_EQ(ranged(8, 2, &records), "");
  EXPECT_EQ(records, 0u);
  EXPECT_EQ(dos_.Close(h), kDosOk);
  uint8_t buf[8];
  EXPECT_EQ(dos_.ReadRecordRanges(h, 0, 8, 1, ranges, 2, buf, &records), kDosInvalidHandle);
  EXPECT_EQ(records, 0u);
}

TEST_F(PosixDosTest, SeekPositionAndSize) {
  Put("rec.dat", "0123456789");
  FileHandle h = -1;
  ASSERT_EQ(dos_.Open("rec.dat", kModeReadDenyNone, &h), kDosOk);
  uint32_t size = 0, at = 99, got = 0;
  ASSERT_EQ(dos_.Size(h, &size), kDosOk);
  EXPECT_EQ(size, 10u);
  ASSERT_EQ(dos_.Seek(h, 7), kDosOk);
  ASSERT_EQ(dos_.Position(h, &at), kDosOk);
  EXPECT_EQ(at, 7u);
  char buf[3];
  ASSERT_EQ(dos_.Read(h, buf, 3, &got), kDosOk);
  EXPECT_EQ(std::string(buf, got), "789");
  ASSERT_EQ(dos_.Position(h, &at), kDosOk);
  EXPECT_EQ(at, 10u);
  EXPECT_EQ(dos_.Close(h), kDosOk);
}

TEST_F(PosixDosTest, BadHandlesAnswerInvalidHandle) {
  FileHandle bad = 9999;
  char buf[1];
  uint32_t n = 0;
  EXPECT_EQ(dos_.Read(bad, buf, 1, &n), kDosInvalidHandle);
  EXPECT_EQ(dos_.Write(bad, buf, 1, &n), kDosInvalidHandle);
  EXPECT_EQ(dos_.Seek(bad, 0), kDosInvalidHandle);
  EXPECT_EQ(dos_.Position(bad, &n), kDosInvalidHandle);
  EXPECT_EQ(dos_.Size(bad, &n), kDosInvalidHandle);
  EXPECT_EQ(dos_.Close(bad), kDosInvalidHandle);
}

TEST_F(PosixDosTest, AppendWritesLandAtTheEnd) {
  Put("Error.Log", "one\r\n");
  FileHandle a = -1, b = -1;
  ASSERT_EQ(dos_.OpenAppend("ERROR.LOG", kModeReadWriteDenyNone, &a), kDosOk);
  ASSERT_EQ(dos_.OpenAppend("error.log", kModeReadWriteDenyNone, &b), kDosOk);
  uint32_t put = 0;
  ASSERT_EQ(dos_.Seek(a, 0), kDosOk);
  ASSERT_EQ(dos_.Write(a, "two\r\n", 5, &put), kDosOk);
  ASSERT_EQ(dos_.Write(b, "three\r\n", 7, &put), kDosOk);
  EXPECT_EQ(dos_.Close(a), kDosOk);
  EXPECT_EQ(dos_.Close(b), kDosOk);
  EXPECT_EQ(Slurp("Error.Log"), "one\r\ntwo\r\nthree\r\n");
}

// A write of no bytes sets the size to the position, as on DOS: what a log writer
// uses to take back the part of a line a full disk took.
TEST_F(PosixDosTest, WriteOfNoBytesCutsTheFileAtThePosition) {
  Put("CUT.LOG", "keep this|drop this");
  FileHandle h = -1;
  ASSERT_EQ(dos_.OpenAppend("CUT.LOG", kModeReadWriteDenyNone, &h), kDosOk);
  ASSERT_EQ(dos_.Seek(h, 9), kDosOk);
  uint32_t put = 7;
  EXPECT_EQ(dos_.Write(h, nullptr, 0, &put), kDosOk);
  EXPECT_EQ(put, 0u);
  ASSERT_EQ(dos_.Write(h, "!", 1, &put), kDosOk);  // appending still lands at the end
  EXPECT_EQ(dos_.Close(h), kDosOk);
  EXPECT_EQ(Slurp("CUT.LOG"), "keep this!");
  ASSERT_EQ(dos_.Open("CUT.LOG", kModeReadDenyNone, &h), kDosOk);
  EXPECT_EQ(dos_.Write(h, nullptr, 0, &put), kDosAccessDenied);  // read-only handle
  EXPECT_EQ(dos_.Close(h), kDosOk);
}

// Only regular files open. A FIFO would hold an open (or every read) for ever, and a
// device or socket is no host file: each is refused at once, like a locked file.
TEST_F(PosixDosTest, NamesThatAreNoRegularFileAreRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((dir_ + "/USERS.BBS").c_str(), 0644), 0);
  fs::create_directory(dir_ + "/MSGBASE");
  fs::create_symlink("/dev/zero", dir_ + "/ZERO.BBS");
  fs::create_symlink(dir_ + "/USERS.BBS", dir_ + "/LINK.BBS");
  struct Case {
    const char* name;
    const char* path;
    uint8_t mode;
    bool append;
  } cases[] = {
      {"FIFO for reading", "Users.BBS", kModeReadDenyNone, false},
      {"FIFO for writing", "USERS.BBS", kModeReadWriteDenyNone, true},
      {"a symlink to a FIFO", "LINK.BBS", kModeReadDenyWrite, false},
      {"a device", "ZERO.BBS", kModeReadDenyNone, false},
      {"a device by its own name", "/dev/zero", kModeReadDenyNone, false},
      {"a directory", "MSGBASE", kModeReadDenyNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle h = 7;
    uint16_t r = c.append ? dos_.OpenAppend(c.path, c.mode, &h) : dos_.Open(c.path, c.mode, &h);
    EXPECT_EQ(r, kDosAccessDenied);
    EXPECT_EQ(h, -1);
  }
  FileHandle h = -1;
  EXPECT_EQ(dos_.Create("USERS.BBS", &h), kDosAccessDenied);
}

TEST_F(PosixDosTest, CreateTruncatesTheFileOfAnyCaseOrMakesANewOne) {
  Put("Old.Log", "old contents");
  FileHandle h = -1;
  ASSERT_EQ(dos_.Create("OLD.LOG", &h), kDosOk);
  uint32_t put = 0;
  ASSERT_EQ(dos_.Write(h, "new", 3, &put), kDosOk);
  EXPECT_EQ(dos_.Close(h), kDosOk);
  EXPECT_EQ(Slurp("Old.Log"), "new");
  EXPECT_FALSE(fs::exists(dir_ + "/OLD.LOG"));

  ASSERT_EQ(dos_.Create("Fresh.Log", &h), kDosOk);
  EXPECT_EQ(dos_.Close(h), kDosOk);
  EXPECT_TRUE(fs::exists(dir_ + "/Fresh.Log"));
  EXPECT_EQ(dos_.Create("nodir\\x.log", &h), kDosPathNotFound);
}

TEST_F(PosixDosTest, GetEnvIgnoresCaseButPrefersAnExactName) {
  std::string value;
  EXPECT_FALSE(dos_.GetEnv("PARDAVEL_TEST_VAR", &value));
  setenv("PARDAVEL_TEST_VAR", "upper", 1);
  ASSERT_TRUE(dos_.GetEnv("Pardavel_Test_Var", &value));
  EXPECT_EQ(value, "upper");
  setenv("pardavel_test_var", "lower", 1);
  ASSERT_TRUE(dos_.GetEnv("pardavel_test_var", &value));
  EXPECT_EQ(value, "lower");
  setenv("PARDAVEL_TEST_VAR", "", 1);
  ASSERT_TRUE(dos_.GetEnv("PARDAVEL_TEST_VAR", &value));
  EXPECT_EQ(value, "");
}

TEST_F(PosixDosTest, FindFirstMatchesDosWildcardsOnLongNames) {
  Put("NODES.RA", "");
  Put("events.ra", "");
  Put("README", "");
  Put("backup.tar.gz", "");
  Put(".profile", "");
  fs::create_directory(dir_ + "/MsgBase");
  Put("MsgBase/Users.Dat", "");
  struct Case {
    std::string pattern;
    uint8_t mask;
    bool want;
  } cases[] = {
      {"nodes.ra", kAttrAll, true},
      {"NODES.R?", kAttrAll, true},  // a trailing ? may match nothing
      {"NODES.RA?", kAttrAll, true},
      {"NOD?S.RA", kAttrAll, true},
      {"NODE?S.RA", kAttrAll, false},  // a ? inside the name needs a character
      {"*.RA", kAttrAll, true},
      {"E*.R*", kAttrAll, true},
      {"*.BBS", kAttrAll, false},
      {"*.*", kAttrAll, true},
      {"READ*", kAttrAll, true},
      {"NODES*", kAttrAll, false},  // no dot: only names without an extension
      {"*.GZ", kAttrAll, true},     // the extension is after the last dot
      {"BACKUP.TAR.*", kAttrAll, true},
      {"msgbase", kAttrAll, true},  // a directory counts with its bit allowed
      {"msgbase", 0, false},
      {".PROFILE", kAttrAll, true},
      {".profile", 0, false},  // dot files are hidden
      {"MSGBASE\\USERS.*", 0, true},
      {"MSGBASE\\", kAttrAll, false},  // no name to search for
      {"nodir\\*.*", kAttrAll, false},
      {"NODES.RA", 0x08, false},  // volume labels only: there are none
      {"", kAttrAll, false},
      {dir_ + "/Nodes.Ra", kAttrAll, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " mask " + std::to_string(c.mask));
    EXPECT_EQ(dos_.FindFirst(c.pattern, c.mask), c.want);
  }
}

}  // namespace
