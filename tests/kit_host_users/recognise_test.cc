// Telling a sysop's path to be a host's user base: each host's base as the fixture
// writer lays it out, found from the file itself, the host's data folder or its home
// folder; the order when one system has two (Synchronet's user.tab before the
// user.dat it came from); Mystic 1.12 refused with its version; and a refusal that
// names the path and every kind looked for when nothing matches.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "kit/host/users/host_user_sources.h"
#include "tests/kit_host_users/source_world.h"
#include "tools/fixture/host_bases.h"

namespace {

class RecogniseTest : public ::testing::Test {
 protected:
  std::string Home(const std::string& name, fixture::HostKind kind,
                   const std::string& mystic_version = "1.10 A11") {
    std::string dir = world_.scratch().path() + name;
    fixture::HostDescription host{
        .kind = kind, .utc_offset_seconds = 0, .mystic_data_version = mystic_version};
    std::string err;
    EXPECT_TRUE(fixture::WriteHostBase(dir, host, host_test::TableUsers(), &err)) << err;
    return dir;
  }
  // Puts both outcomes into one string, so a single check covers kind, path and refusal: "mystic
  // mystic/data/users.dat", or "refused: " and the reason. On success the scratch folder's path is
  // cut off by length, which relies on the found path starting with it.
  std::string Recognised(const std::string& path) {
    UserBase base;
    std::string why;
    if (!RecogniseUserBase(path, &base, &why)) return "refused: " + why;
    return base.Kind + " " + base.Path.substr(world_.scratch().path().size());
  }

  host_test::SourceWorld world_;
};

TEST_F(RecogniseTest, EachHostsBaseFromItsFileOrFolders) {
  Home("sbbs", fixture::HostKind::kSynchronet);
  Home("sbbs319", fixture::HostKind::kSynchronetDat);
  Home("enigma", fixture::HostKind::kEnigma);
  Home("wwiv", fixture::HostKind::kWwiv);
  Home("mystic", fixture::HostKind::kMystic);
  Home("talisman", fixture::HostKind::kTalisman);
  struct Row {
    const char* path;
    const char* found;
  };
  // Whatever level of a home is named, the answer must be the path of the base file itself, and a
  // closing slash must not end up doubled in it. The two Synchronet homes differ in kind as well
  // as in file: user.tab is synchronet, user.dat is synchronet-dat.
  const Row rows[] = {
      {"sbbs", "synchronet sbbs/data/user/user.tab"},
      {"sbbs/data", "synchronet sbbs/data/user/user.tab"},
      {"sbbs/data/", "synchronet sbbs/data/user/user.tab"},
      {"sbbs/data/user", "synchronet sbbs/data/user/user.tab"},
      {"sbbs/data/user/user.tab", "synchronet sbbs/data/user/user.tab"},
      {"sbbs319", "synchronet-dat sbbs319/data/user/user.dat"},
      {"sbbs319/data/user/user.dat", "synchronet-dat sbbs319/data/user/user.dat"},
      {"enigma", "enigma enigma/db/user.sqlite3"},
      {"enigma/db", "enigma enigma/db/user.sqlite3"},
      {"enigma/db/user.sqlite3", "enigma enigma/db/user.sqlite3"},
      {"wwiv", "wwiv wwiv/data/user.lst"},
      {"wwiv/data", "wwiv wwiv/data/user.lst"},
      {"wwiv/data/user.lst", "wwiv wwiv/data/user.lst"},
      {"mystic", "mystic mystic/data/users.dat"},
      {"mystic/data", "mystic mystic/data/users.dat"},
      {"mystic/data/users.dat", "mystic mystic/data/users.dat"},
      {"talisman", "talisman talisman/data/users.sqlite3"},
      {"talisman/data", "talisman talisman/data/users.sqlite3"},
      {"talisman/data/users.sqlite3", "talisman talisman/data/users.sqlite3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Recognised(world_.scratch().path() + row.path), row.found);
  }
}

TEST_F(RecogniseTest, AnUpgradedSynchronetReadsItsUserTab) {
  const std::string dir = Home("both", fixture::HostKind::kSynchronetDat);
  // The second write goes into the home the first one made, so both forms lie in one data folder
  // and only the order of the search decides which is found.
  fixture::HostDescription tab{.kind = fixture::HostKind::kSynchronet, .utc_offset_seconds = 0};
  std::string err;
  ASSERT_TRUE(fixture::WriteHostBase(dir, tab, host_test::TableUsers(), &err)) << err;
  EXPECT_EQ(Recognised(dir), "synchronet both/data/user/user.tab");
}

TEST_F(RecogniseTest, Mystic112IsRefusedWithItsVersion) {
  const std::string dir = Home("m112", fixture::HostKind::kMystic, "1.12 A46");
  const std::string got = Recognised(dir);
  // rfind from position 0 can match only at the start, so the refusal must open with the path and
  // the version. The path is that of users.dat, though the version is kept in mystic.dat. The
  // wording between this and the check below is left open.
  EXPECT_EQ(got.rfind("refused: " + dir + "/data/users.dat: Mystic data version \"1.12 A46\"", 0),
            0u)
      << got;
  EXPECT_NE(got.find("only Mystic 1.10"), std::string::npos) << got;
}

TEST_F(RecogniseTest, NothingThatMatchesIsRefusedNamingEveryKind) {
  // Name and folder are right and only the content is wrong, so a match by path alone would fail
  // here.
  const std::string garbage = world_.scratch().MakeDir("junk/data/user") + "user.tab";
  std::ofstream(garbage) << std::string(2000, 'x');
  const std::string not_enigma = world_.scratch().MakeDir("notenigma/db") + "user.sqlite3";
  // SQLite's header string is 16 bytes with its closing NUL; the stream writes the 15 characters
  // without it, so the file is no database.
  std::ofstream(not_enigma) << "SQLite format 3";
  const std::string empty_dir = world_.scratch().MakeDir("empty");
  const std::string looked_for =
      "(looked for Synchronet data/user/user.tab, Synchronet data/user/user.dat, ENiGMA "
      "db/user.sqlite3, WWIV data/user.lst, Mystic 1.10 data/users.dat, Talisman "
      "data/users.sqlite3, RemoteAccess USERS.BBS)";
  const std::string missing = world_.scratch().path() + "missing";
  struct Row {
    std::string path;
    const char* what;
    uint16_t code;
  };
  // A folder that exists but holds no base is invalid data; only a path that leads nowhere is file
  // not found.
  const Row rows[] = {
      {garbage, ": not a user base ", kDosInvalidData},
      {not_enigma, ": not a user base ", kDosInvalidData},
      {empty_dir, ": not a user base ", kDosInvalidData},
      {empty_dir + "/", ": not a user base ", kDosInvalidData},
      {missing, ": no such file or folder ", kDosFileNotFound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // The refusal repeats the path as it was given, closing slash included.
    EXPECT_EQ(Recognised(row.path), "refused: " + row.path + row.what + looked_for);
    UserBase base;
    uint16_t code = 0;
    // With a null why there is no text to fill, and the code must come back all the same.
    EXPECT_FALSE(RecogniseUserBase(row.path, &base, nullptr, &code));
    EXPECT_EQ(code, row.code);
  }
}

// A base's file that is there but cannot be opened is that host's, refused with the
// system's reason: a folder in its place, or (for anyone but root) no permission.
TEST_F(RecogniseTest, AnUnreadableBaseIsRefusedAsTheHostsOwn) {
  const std::string folder = world_.scratch().MakeDir("folder/data/user.lst");
  const std::string locked = Home("locked", fixture::HostKind::kWwiv) + "/data/user.lst";
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  struct Row {
    std::string home, file, reason;
  };
  std::vector<Row> rows = {{world_.scratch().path() + "folder",
                            world_.scratch().path() + "folder/data/user.lst", "Is a directory"}};
  // Root reads a file whatever its mode bits, so for root the locked base would open and the row
  // would fail.
  if (geteuid() != 0)
    rows.push_back({world_.scratch().path() + "locked", locked, "Permission denied"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.home);
    UserBase base;
    std::string why;
    uint16_t code = 0;
    EXPECT_FALSE(RecogniseUserBase(row.home, &base, &why, &code));
    // Access denied, not invalid data: the search ends at the WWIV file, so the reason names that
    // one kind instead of the whole list.
    EXPECT_EQ(code, kDosAccessDenied);
    EXPECT_EQ(why, row.file + ": " + row.reason + " (WWIV data/user.lst)");
  }
  chmod(locked.c_str(), 0644);
  (void)folder;
}

// RemoteAccess's files, named as USERS.BBS or by their folder: the source reads the
// folder.
TEST_F(RecogniseTest, RemoteAccessFilesByTheirFileOrFolder) {
  const std::string dir = world_.scratch().MakeDir("ra");
  std::ofstream(dir + "USERS.BBS") << std::string(158, '\0');
  // Where file names are case-sensitive, the lower-case name matches nothing by exact spelling, so
  // it needs a lookup that ignores case. All three paths must give the folder with its closing
  // slash.
  for (const std::string& path : {dir, dir + "USERS.BBS", dir + "users.bbs"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Recognised(path), "ra ra/");
  }
}

TEST_F(RecogniseTest, AnEmptyBaseIsStillTheHostsBase) {
  const std::string dir = world_.scratch().path() + "fresh";
  fixture::HostDescription host{.kind = fixture::HostKind::kSynchronet, .utc_offset_seconds = 0};
  std::string err;
  // The writer is given no users, so recognising the base cannot depend on a first user's record.
  ASSERT_TRUE(fixture::WriteHostBase(dir, host, {}, &err)) << err;
  EXPECT_EQ(Recognised(dir), "synchronet fresh/data/user/user.tab");
}

}  // namespace
