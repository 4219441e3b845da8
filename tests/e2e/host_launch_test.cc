// Each of today's hosts starting the real door for a caller as it does it: its own
// user base (written by the fixture writer) in its own folders, its drop file as it
// writes it where it writes it, the command line its menu entry gives, the line
// (a cooked or raw pseudo-terminal of the caller's size, a loopback socket, a port
// the door connects to), its working folder and environment. The caller searches
// and reads the list on libvterm: exactly the users that host lists, under the name
// its own list shows, none it keeps out; no mirror or status line on the caller's
// terminal (nor on the host's console); the host's hang-up ends the door within a
// second, the exit logged, exit code 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "tests/e2e/session.h"
#include "tools/fixture/host_bases.h"

namespace e2e {
namespace {

using Env = std::map<std::string, std::string>;
using Texts = std::vector<std::string>;

// The users every host keeps, with one of each state a host keeps out of its lists.
// The search "e" leaves out BitBart and Sysop, which hold none.
std::vector<fixture::UserDescription> HostUsers() {
  auto user = [](const char* name, const char* handle, const char* location, const char* time,
                 const char* date) {
    fixture::UserDescription u;
    u.name = name;
    u.handle = handle;
    u.location = location;
    u.last_time = time;
    u.last_date = date;
    return u;
  };
  std::vector<fixture::UserDescription> users = {
      user("Erik Hofstede", "Sysop", "Amersfoort", "10:09", "07-21-25"),
      user("Anneke Visser", "Anneke", "Groningen", "07:40", "11-19-25"),
      user("Bart Bos", "BitBart", "Enschede", "03:35", "12-03-25"),
      user("Marco Schouten", "", "Purmerend", "00:31", "10-06-26"),
      user("Jan de Vries", "", "Utrecht", "02:52", "09-04-26"),
      user("Petra Koster", "", "Amstelveen", "02:11", "03-08-26"),
      user("Koen Post", "", "Capelle", "14:30", "08-10-25"),
      user("J\x94rg Egger", "", "K\x94ln", "21:05", "12-19-26"),
      user("Ilse Kuiper", "", "Sittard", "06:33", "06-05-25"),
      user("Theo Jacobs", "", "Deventer", "00:29", "06-06-25"),
  };
  users[0].level = 255;
  users[3].deleted = true;
  users[5].inactive = true;
  users[6].disabled = true;
  users[8].locked = true;
  users[9].hidden = true;
  return users;
}

struct HostCall {
  const char* name;
  fixture::HostKind base;
  std::string home;      // the host's folder, under the scratch folder
  std::string drop_dir;  // where the host writes the drop file, under its folder
  fixture::DropDescription drop;
  std::vector<std::string> args;  // {drop}: the drop file's path, {dir}: its folder
  std::string cwd;                // the door's working folder, under the scratch folder
  LineKind line;
  int rows, cols;  // the pseudo-terminal's window
  bool cooked, controlling;
  bool loopback = false, host_socket = false, console = false, sigpipe_ignored = false;
  std::string wrapper{};  // a script the host runs instead (its text; {door} the door)
  Env env{};              // what the host sets ({home}: its folder)
  HostEnd end = HostEnd::kCloseLine;
  const char* enter = "\r";
  bool upper = false;  // the host keeps names in capitals
  std::string log{};   // where the log is, under the scratch folder; empty: beside the drop file
  Texts extra_log{};   // lines before the entry
};

fixture::DropDescription Drop(fixture::DropHost host, uint32_t node) {
  fixture::DropDescription d;
  d.host = host;
  d.kind = fixture::DropKind::kDoor32;
  d.real_name = "Anneke Visser";
  d.alias = "Anneke";
  d.node = node;
  return d;
}

std::vector<HostCall> Calls() {
  using fixture::DropHost;
  using fixture::HostKind;
  std::vector<HostCall> calls;
  {
    HostCall c{"Synchronet, standard I/O: forkpty of the caller's size, cooked, DOOR32 0/-1, LF",
               HostKind::kSynchronet,
               "sbbs",
               "node1",
               Drop(DropHost::kSynchronet, 1),
               {"-N:1", "{drop}"},
               "sbbs/xtrn/pardavel",
               LineKind::kPtyStdio,
               24,
               80,
               true,
               true};
    c.sigpipe_ignored = true;
    c.env = {{"SBBSNODE", "{home}/node1/"},
             {"SBBSCTRL", "{home}/ctrl/"},
             {"SBBSDATA", "{home}/data/"},
             {"SBBSEXEC", "{home}/exec/"},
             {"SBBSNNUM", "1"},
             {"TERM", "pc3"}};
    c.end = HostEnd::kSighupThenSigterm;
    calls.push_back(c);
  }
  {
    HostCall c{"Synchronet, socket: a loopback socket on DOOR32 line 2, standard input /dev/null",
               HostKind::kSynchronetDat,
               "sbbs",
               "node2",
               Drop(DropHost::kSynchronet, 2),
               {"-N:2", "{drop}"},
               "sbbs/xtrn/pardavel",
               LineKind::kSocket,
               24,
               80,
               false,
               false};
    c.drop.socket_mode = true;
    c.drop.socket = 5;
    c.loopback = c.sigpipe_ignored = true;
    c.env = {{"SBBSNODE", "{home}/node2/"}, {"SBBSDATA", "{home}/data/"}, {"SBBSNNUM", "2"}};
    calls.push_back(c);
  }
  {
    // Its arguments go to the door as they are: a folder's blank stays in its path.
    HostCall c{"ENiGMA, stdio: a cooked pty, CR LF, CP437 names, 2/-1, an area it has not",
               HostKind::kEnigma,
               "my enigma",
               "drop/node 2",
               Drop(DropHost::kEnigma, 2),
               {"-N:2", "-Area:2", "{drop}"},
               "my enigma/mods",
               LineKind::kPtyStdio,
               24,
               80,
               true,
               true};
    c.drop.real_name = "J\x94rg Egger";
    c.drop.alias = "J\x94rg Egger";
    c.end = HostEnd::kOneSighup;
    c.extra_log = {"Area 2: no MESSAGES.RA, all users listed as in area 0"};
    calls.push_back(c);
  }
  {
    HostCall c{"ENiGMA, socket: the door connects to {srvPort}, its env block names the base",
               HostKind::kEnigma,
               "enigma",
               "drop/node3",
               Drop(DropHost::kEnigma, 3),
               {"-Line:tcp:127.0.0.1:{srvPort}", "-N:3", "{drop}"},
               "enigma/mods",
               LineKind::kConnectBack,
               24,
               80,
               true,
               true};
    c.env = {{"PARDAVEL_USERS", "{home}/db/user.sqlite3"},
             {"PARDAVEL_LOG", "{home}/logs/door.log"}};
    c.log = "enigma/logs/door.log";
    c.end = HostEnd::kCloseLineAndSighup;
    calls.push_back(c);
  }
  {
    HostCall c{"Mystic: 2/0 on its cooked pty, a 0x0 window, the door no session leader",
               HostKind::kMystic,
               "mystic",
               "temp2",
               Drop(DropHost::kMystic, 2),
               {"-N:2", "-T:60", "{dir}"},
               "mystic",
               LineKind::kPtyStdio,
               0,
               0,
               true,
               false};
    calls.push_back(c);
  }
  {
    HostCall c{"WWIV, normal: DOOR32 0 and its raw telnet socket, the time in seconds",
               HostKind::kWwiv,
               "wwiv",
               "e/1/temp",
               Drop(DropHost::kWwiv, 1),
               {"-N:1", "{drop}"},
               "wwiv",
               LineKind::kSocketTelnet,
               24,
               80,
               false,
               false};
    c.drop.socket = 5;
    c.loopback = c.console = c.sigpipe_ignored = true;
    c.env = {{"WWIV_INSTANCE", "1"}, {"BBS", "WWIV"}};
    c.enter = "\r\n";
    c.upper = true;
    calls.push_back(c);
  }
  {
    HostCall c{"WWIV, STDIO: forkpty 80x25, cooked, the telnet socket still open in the door",
               HostKind::kWwiv,
               "wwiv",
               "e/2/temp",
               Drop(DropHost::kWwiv, 2),
               {"-N:2", "{drop}"},
               "wwiv",
               LineKind::kPtyStdio,
               25,
               80,
               true,
               true};
    c.drop.socket = 5;
    c.loopback = c.host_socket = c.sigpipe_ignored = true;
    c.env = {{"WWIV_INSTANCE", "2"}, {"BBS", "WWIV"}};
    c.upper = true;
    calls.push_back(c);
  }
  {
    HostCall c{"Talisman: a raw pty 80x24 it leads, CR LF, its socket on line 2, a wrapper",
               HostKind::kTalisman,
               "talisman",
               "temp/1",
               Drop(DropHost::kTalisman, 1),
               {"1"},
               "talisman",
               LineKind::kPtyStdio,
               24,
               80,
               false,
               true};
    c.drop.socket = 5;
    c.loopback = c.host_socket = true;
    c.wrapper = "#!/bin/sh\nexec {door} -N:$1 {home}/temp/$1/\n";
    calls.push_back(c);
  }
  return calls;
}

std::string Filled(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [key, value] : values) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The log's texts, each checked for the "> HH:MM:SS  " form.
Texts LogTexts(const std::string& path) {
  Texts texts;
  for (const std::string& line : FileLines(path)) {
    EXPECT_EQ(line.rfind("> ", 0), 0u) << line;
    texts.push_back(line.size() > 12 ? line.substr(12) : line);
  }
  return texts;
}

TEST(HostLaunch, EachHostStartsTheDoorOnItsOwnUsers) {
  const std::vector<fixture::UserDescription> users = HostUsers();
  for (const HostCall& c : Calls()) {
    SCOPED_TRACE(c.name);
    test_support::ScopedTempDir scratch;
    ASSERT_TRUE(scratch.ok()) << scratch.error();
    const std::string home = scratch.path() + c.home;
    fixture::HostDescription host{.kind = c.base, .utc_offset_seconds = 0};
    std::string err;
    ASSERT_TRUE(fixture::WriteHostBase(home, host, users, &err)) << err;
    const std::string drop_dir = scratch.MakeDir(c.home + "/" + c.drop_dir);
    scratch.MakeDir(c.cwd);
    scratch.MakeDir(c.home + "/logs");
    ASSERT_TRUE(fixture::WriteDropFile(drop_dir, c.drop, &err)) << err;
    const std::map<std::string, std::string> values = {
        {"{drop}", drop_dir + fixture::DropFileName(c.drop)},
        {"{dir}", drop_dir},
        {"{home}", home},
        {"{door}", PARDAVEL_BINARY}};

    DoorProcess door;
    door.set_host_pty(c.rows, c.cols, c.cooked, c.controlling);
    door.set_loopback(c.loopback);
    door.set_host_socket(c.host_socket);
    door.set_console(c.console);
    door.set_sigpipe_ignored(c.sigpipe_ignored);
    if (!c.wrapper.empty()) {
      const std::string script = scratch.path() + "rundoor.sh";
      std::ofstream(script) << Filled(c.wrapper, values);
      ASSERT_EQ(chmod(script.c_str(), 0755), 0);
      door.set_program(script);
    }
    // The host's environment: no PARDAVEL_LINE, PARDAVEL_LOCAL or RA of the harness's.
    Env env = {{"PARDAVEL_LINE", ""}, {"PARDAVEL_LOCAL", ""}, {"RA", ""}, {"TZ", "UTC0"}};
    for (const auto& [k, v] : c.env) env[k] = Filled(v, values);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(Filled(a, values));
    ASSERT_TRUE(door.Start(scratch.path() + c.cwd + "/", args, c.line, env, &err)) << err;

    ASSERT_TRUE(door.WaitFor("Searchstring:")) << door.screen().Text();
    door.Type(std::string("e") + c.enter);
    ASSERT_TRUE(door.WaitFor("] to continue.")) << door.screen().Text();
    auto shown = [&](const char* name) { return "+ " + (c.upper ? Upper(name) : name); };
    EXPECT_EQ(ListedRowsOf(door.screen()),
              (Texts{shown("Anneke"), shown("Jan de Vries"), shown("J\u00f6rg Egger")}))
        << door.screen().Text();
    EXPECT_TRUE(door.screen().Contains("K\u00f6ln                      21:05 12-19-26"))
        << door.screen().Text();

    // The caller's terminal is the caller's alone: no status line, no mirror of the
    // sysop's screen (whose first lines are the banner), nothing on the host's console.
    EXPECT_EQ(door.received().find("F9=Help"), std::string::npos);
    EXPECT_EQ(door.received().find("the Vostrelline user list door"), std::string::npos);
    EXPECT_EQ(door.console_output(), "");
    EXPECT_EQ(door.host_socket_output(), "") << "the host's own socket is not the line";

    std::chrono::steady_clock::duration took{};
    ASSERT_TRUE(HangUpAs(c.end, door, &took)) << "still running for the host's next step";
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_TRUE(door.exited_normally());
    EXPECT_EQ(door.exit_code(), 0);
    Texts log = c.extra_log;
    log.push_back("User entered Pardavel 2.0e on node " + std::to_string(c.drop.node) + ".");
    log.push_back("User left Pardavel 2.0e");
    const std::string log_path = c.log.empty() ? drop_dir + "PARDAVEL.LOG" : scratch.path() + c.log;
    EXPECT_EQ(LogTexts(log_path), log);
    EXPECT_EQ(FileText(scratch.path() + c.cwd + "/stderr.txt"), "");
  }
}

}  // namespace
}  // namespace e2e
