// Which base a call lists: each host's base laid out as the host keeps it (written by
// the fixture writer) and its drop file's folder where that host puts it, found from
// the BBS id, SBBSDATA or the working folder; PARDAVEL_USERS over all of them; a host's
// base that is there but unreadable refused rather than passed over; and, where no
// host's base is found, the RemoteAccess files beside the drop file as before.
#include "kit/host/users/user_base_choice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/dos.h"
#include "tests/kit_host_users/source_world.h"
#include "tools/fixture/host_bases.h"

namespace {

constexpr char kSbbsId[] = "Synchronet BBS for Linux  Version 3.22a";
// The space after \xAB ends the hex escape. A B directly behind it would be read as a further hex
// digit.
constexpr char kEnigmaId[] = "Another Fine ENiGMA\xAB BBS";

// The process's working folder for one test, put back at the end.
class WorkingFolder {
 public:
  // getcwd with a null buffer allocates the result itself, so the path is copied into was_ before
  // the buffer is freed. If the folder can't be read, "/" is what the destructor goes back to. The
  // check is an EXPECT because gtest's ASSERT macros return from the function and can't be used in
  // a constructor, so after a failed chdir the test runs on in the old folder.
  explicit WorkingFolder(const std::string& path) {
    char* was = getcwd(nullptr, 0);
    was_ = was ? was : "/";
    free(was);
    EXPECT_EQ(chdir(path.c_str()), 0) << path;
  }
  // The working folder belongs to the whole process, so without this step the next row or test
  // would start in this one's folder.
  ~WorkingFolder() { (void)chdir(was_.c_str()); }
  // A copy would change the folder back a second time, at whatever moment it was destroyed.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::string was_;
};

class UserBaseChoiceTest : public ::testing::Test {
 protected:
  // Writes one base per host plus the folders where the hosts put their drop files, so that a row
  // of a test only has to name paths. A failed ASSERT inside Home returns from Home alone and the
  // remaining bases are still attempted, but gtest then skips the test body.
  void SetUp() override {
    Home("sbbs", fixture::HostKind::kSynchronet);
    Home("sbbs319", fixture::HostKind::kSynchronetDat);
    Home("enigma", fixture::HostKind::kEnigma);
    Home("mystic", fixture::HostKind::kMystic);
    // The same layout as mystic but with another data version, which is the base that the last row
    // of the first test expects to be refused.
    Home("m112", fixture::HostKind::kMystic, "1.12 A48");
    Home("wwiv", fixture::HostKind::kWwiv);
    Home("talisman", fixture::HostKind::kTalisman);
    // The depths matter: node1 and temp2 sit one below their host's folder, drop/node2 and temp/1
    // two, e/1/temp three. The lonely tree has no base at any level, and elsewhere is a working
    // folder or drop folder that belongs to no host.
    for (const char* dir : {"sbbs/node1", "enigma/drop/node2", "mystic/temp2", "m112/temp1",
                            "wwiv/e/1/temp", "talisman/temp/1", "lonely/a/b/node1", "elsewhere"}) {
      world_.scratch().MakeDir(dir);
    }
  }
  // The version is handed to the writer for every kind of host. The default is the one Mystic data
  // version that the refusal text in the first test calls readable.
  void Home(const std::string& name, fixture::HostKind kind,
            const std::string& mystic_version = "1.10 A11") {
    fixture::HostDescription host{
        .kind = kind, .utc_offset_seconds = 0, .mystic_data_version = mystic_version};
    std::string err;
    ASSERT_TRUE(fixture::WriteHostBase(Root() + name, host, host_test::TableUsers(), &err)) << err;
  }
  // Ends in a slash, which the callers rely on when they append a relative name directly.
  std::string Root() const { return world_.scratch().path(); }
  // The base as "kind path" (the path from the scratch folder on), or "refused N: why".
  std::string Shown(const UserBase& base) const {
    // Refused is looked at first, so for a refused base the error number and reason are compared
    // and its kind and path are not.
    if (base.Refused != kDosOk) {
      return "refused " + std::to_string(base.Refused) + ": " + Relative(base.RefusedWhy);
    }
    return base.Kind + " " + Relative(base.Path);
  }
  // Cuts the scratch folder out at every place it occurs, since one message can hold several
  // paths: the "nothing found" note lists four folders. Each round shortens the text, so searching
  // again from the start comes to an end.
  std::string Relative(std::string text) const {
    for (size_t at = text.find(Root()); at != std::string::npos; at = text.find(Root())) {
      text.erase(at, Root().size());
    }
    return text;
  }

  host_test::SourceWorld world_;
};

// Each row is turned into hints and a working folder, run through ChooseHostUserBase and compared
// as text by way of Shown and Relative.
TEST_F(UserBaseChoiceTest, EachHostsBaseFromWhereItPutsItsDropFile) {
  struct Row {
    const char* name;
    // Relative to the scratch folder like the other paths. Left empty, the hint stays unset, as
    // when the variable isn't in the environment.
    std::optional<std::string> named, sbbs_data;
    std::string bbs_id;
    std::string drop_dir;  // under the scratch folder
    std::string cwd;       // under the scratch folder; empty: the test's own
    const char* chosen;
    const char* note;
  };
  // The lonely row shows the order of the search. From lonely/a/b/node1/ the note lists the parent
  // lonely/a/b/, then two up lonely/a/, then the working folder elsewhere/, then three up lonely/.
  // The two rows with mystic/temp2/ and working folder wwiv differ only in the id: without one the
  // parent is tried first and Mystic's base wins, with WWIV's id the working folder's base wins.
  const Row rows[] = {
      {"Synchronet: the node folder's parent",
       {},
       {},
       kSbbsId,
       "sbbs/node1/",
       "",
       "synchronet sbbs/data/user/user.tab",
       "Synchronet data/user/user.tab found in sbbs/"},
      {"Synchronet: SBBSDATA over the node folder's parent",
       {},
       "sbbs319/data",
       kSbbsId,
       "sbbs/node1/",
       "",
       "synchronet-dat sbbs319/data/user/user.dat",
       "Synchronet data/user/user.dat found in sbbs319/data/"},
      {"ENiGMA: its board's name, two up from drop/node2",
       {},
       {},
       kEnigmaId,
       "enigma/drop/node2/",
       "",
       "enigma enigma/db/user.sqlite3",
       "ENiGMA db/user.sqlite3 found in enigma/"},
      {"Mystic: the parent of temp2",
       {},
       {},
       "Mystic 1.10 A38",
       "mystic/temp2/",
       "",
       "mystic mystic/data/users.dat",
       "Mystic 1.10 data/users.dat found in mystic/"},
      {"WWIV: three up from e/1/temp",
       {},
       {},
       "WWIV 5.9.0",
       "wwiv/e/1/temp/",
       "elsewhere",
       "wwiv wwiv/data/user.lst",
       "WWIV data/user.lst found in wwiv/"},
      {"WWIV: the BBS folder it runs the door in",
       {},
       {},
       "WWIV 5.9.0",
       "elsewhere/",
       "wwiv",
       "wwiv wwiv/data/user.lst",
       "WWIV data/user.lst found in wwiv/"},
      {"Talisman: its own folder",
       {},
       {},
       "Talisman v0.44-dev",
       "elsewhere/",
       "talisman",
       "talisman talisman/data/users.sqlite3",
       "Talisman data/users.sqlite3 found in talisman/"},
      {"Talisman: two up from temp/1",
       {},
       {},
       "Talisman v0.44-dev",
       "talisman/temp/1/",
       "elsewhere",
       "talisman talisman/data/users.sqlite3",
       "Talisman data/users.sqlite3 found in talisman/"},
      {"a drop file without an id: every host's folders, Synchronet's and Mystic's first",
       {},
       {},
       "",
       "mystic/temp2/",
       "wwiv",
       "mystic mystic/data/users.dat",
       "Mystic 1.10 data/users.dat found in mystic/"},
      {"an id that names WWIV looks where WWIV keeps it first (without one: Mystic's, below)",
       {},
       {},
       "WWIV 5.9.0",
       "mystic/temp2/",
       "wwiv",
       "wwiv wwiv/data/user.lst",
       "WWIV data/user.lst found in wwiv/"},
      {"a board whose name begins with a host's: the other hosts' folders next",
       {},
       {},
       "Mystic Realms BBS",
       "enigma/drop/node2/",
       "elsewhere",
       "enigma enigma/db/user.sqlite3",
       "ENiGMA db/user.sqlite3 found in enigma/"},
      {"nothing found: the RA files beside the drop file",
       {},
       {},
       kSbbsId,
       "lonely/a/b/node1/",
       "elsewhere",
       "ra lonely/a/b/node1/",
       "RemoteAccess USERS.BBS beside the drop file; no host's user base in lonely/a/b/, "
       "lonely/a/, elsewhere/, lonely/ (PARDAVEL_USERS names one)"},
      {"PARDAVEL_USERS over SBBSDATA and the id", "wwiv", "sbbs/data", kSbbsId, "sbbs/node1/", "",
       "wwiv wwiv/data/user.lst", "WWIV data/user.lst, named by PARDAVEL_USERS"},
      {"PARDAVEL_USERS naming RemoteAccess files elsewhere",
       "sbbs/node1",
       {},
       kSbbsId,
       "mystic/temp2/",
       "",
       "ra sbbs/node1/",
       "RemoteAccess USERS.BBS, named by PARDAVEL_USERS"},
      {"PARDAVEL_USERS naming no base",
       "elsewhere",
       {},
       kSbbsId,
       "sbbs/node1/",
       "",
       "refused 13: elsewhere: not a user base (looked for Synchronet data/user/user.tab, "
       "Synchronet data/user/user.dat, ENiGMA db/user.sqlite3, WWIV data/user.lst, Mystic 1.10 "
       "data/users.dat, Talisman data/users.sqlite3, RemoteAccess USERS.BBS)",
       "named by PARDAVEL_USERS"},
      {"PARDAVEL_USERS naming nothing there",
       "gone/user.tab",
       {},
       kSbbsId,
       "sbbs/node1/",
       "",
       "refused 2: gone/user.tab: no such file or folder (looked for Synchronet "
       "data/user/user.tab, Synchronet data/user/user.dat, ENiGMA db/user.sqlite3, WWIV "
       "data/user.lst, Mystic 1.10 data/users.dat, Talisman data/users.sqlite3, RemoteAccess "
       "USERS.BBS)",
       "named by PARDAVEL_USERS"},
      {"a host's base it cannot read is refused, not passed over",
       {},
       {},
       "Mystic 1.12 A48",
       "m112/temp1/",
       "",
       "refused 13: m112/data/users.dat: Mystic data version \"1.12 A48\" (m112/mystic.dat); "
       "only Mystic 1.10 (data 1.10 A11) can be read",
       "the host's base found in m112/"},
  };
  // RemoteAccess files beside one drop file, for the row that names them.
  std::ofstream(Root() + "sbbs/node1/USERS.BBS") << std::string(158, '\0');
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Lives for one pass of the loop, so the old folder is back before the next row, and a row
    // with an empty cwd runs in the test's own folder.
    std::optional<WorkingFolder> cwd;
    if (!row.cwd.empty()) cwd.emplace(Root() + row.cwd);
    UserBaseHints hints;
    // Made absolute, so that it means the same file whichever working folder the row has entered.
    if (row.named) hints.named = Root() + *row.named;
    if (row.sbbs_data) hints.sbbs_data = Root() + *row.sbbs_data;
    hints.bbs_id = row.bbs_id;
    hints.drop_dir = Root() + row.drop_dir;
    // The working folder isn't among the hints set here. It is taken from the process, so cwd must
    // still be alive at this call.
    const UserBase base = ChooseHostUserBase(hints);
    EXPECT_EQ(Shown(base), row.chosen);
    EXPECT_EQ(Relative(base.Note), row.note);
    // Holds for refused bases and RemoteAccess files too: a base chosen this way leaves no first
    // user out.
    EXPECT_FALSE(base.SkipFirstUser);
  }
}

// ApplyNamedUserBase changes a base that is already filled in. With nothing named it must come
// back as it was; a named one replaces the path, and whether the first user is skipped depends on
// the kind found.
TEST_F(UserBaseChoiceTest, PardavelUsersOverARemoteAccessCall) {
  struct Row {
    const char* name;
    std::optional<std::string> named;
    const char* chosen;
    bool skip_first;
  };
  // This file is what makes elsewhere a base. In the first test the same folder has none and
  // naming it is refused with 13.
  std::ofstream(Root() + "elsewhere/USERS.BBS") << std::string(158, '\0');
  const Row rows[] = {
      {"nothing named: CONFIG.RA's base as it was", {}, "ra ra-dir/", true},
      {"a host's base: no first user left out", "sbbs", "synchronet sbbs/data/user/user.tab",
       false},
      {"other RemoteAccess files: CONFIG.RA's first-user rule kept", "elsewhere", "ra elsewhere/",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UserBase base;
    // No such folder is made on disk; the first row only checks that the path comes back
    // unchanged. Kind isn't set either, so the expected "ra" is its default.
    base.Path = Root() + "ra-dir/";
    // Starts as true so that a rule that was kept can be told from one that was cleared.
    base.SkipFirstUser = true;
    // The type is spelled out because a string and nullopt have no common type for the conditional
    // operator.
    ApplyNamedUserBase(row.named ? std::optional<std::string>(Root() + *row.named) : std::nullopt,
                       &base);
    EXPECT_EQ(Shown(base), row.chosen);
    EXPECT_EQ(base.SkipFirstUser, row.skip_first);
    EXPECT_EQ(base.Note.empty(), !row.named) << "CONFIG.RA's own base has no note";
  }
}

}  // namespace
