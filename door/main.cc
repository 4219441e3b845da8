// The program's start-up, in the order the door's modules expect: the machine
// underneath (its shutdown the oldest exit step), the local terminal emulator
// (music player included), the door kit; then the entry: the banner, and the usage text
// or the main flow. Every way out goes through Halt, and so through every exit step.
// A person at a shell may ask for --help or --version instead: those are answered
// on standard output before anything of the door starts, and read no host file.
// A host that names the call with a drop file gets the machine set up for it: the
// line its first lines give, and no sysop's console unless PARDAVEL_LOCAL names one.
// A line or sysop's terminal that cannot be had still gives a machine, without
// them, so that the refusal reaches the host's log and not standard error alone.
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/main_flow.h"
#include "door/options.h"
#include "kit/console/hooks.h"
#include "kit/console/kit_init.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "kit/host/drops/drop_picture.h"
#include "kit/host/drops/drop_reader.h"
#include "localterm/emulator.h"
#include "platform/exit_chain.h"
#include "platform/machine.h"
#include "platform/posix/fossil_driver.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/host_line.h"
#include "platform/posix/last_resort.h"
#include "platform/posix/line_choice.h"
#include "platform/posix/posix_dos.h"
#include "platform/posix/posix_machine.h"
#include "platform/posix/sysop_notes.h"

namespace {

std::unique_ptr<PosixMachine> g_machine;
ExitStep g_before_machine = nullptr;

// What --help adds to the banner and the usage text: how a Unix host reaches it.
const char* const kHelpTail[] = {
    "",
    "The host runs it from a menu item that starts an external program (type 7),",
    "in the node's directory; today's Linux hosts add the path of their drop file",
    "(DOOR32.SYS, DOOR.SYS, DORINFOx.DEF, CHAIN.TXT), e.g. pardavel -N:%# %f, and",
    "-Line:<line> may name the line. Environment: RA (the host's system directory),",
    "PARDAVEL_LINE (the caller's line), PARDAVEL_LOCAL (the sysop's terminal),",
    "PARDAVEL_USERS (the user base), PARDAVEL_LOG (a host's log), PARDAVEL_SPEAKER,",
    "PARDAVEL_SNAPSHOT, PARDAVEL_DRIVE_<letter>, USESHARE, ComSpec;",
    "README.md says more. pardavel --version shows the version.",
};

// The line drained, the snapshot written, the sysop's terminal restored.
void ShutDownMachine() {
  if (g_machine) g_machine->Shutdown();
  if (g_before_machine) g_before_machine();
}

bool IsOnlyArgument(int argc, char** argv, const char* option) {
  return argc == 2 && std::strcmp(argv[1], option) == 0;
}

int ShowHelp() {
  for (const std::string& line : BannerLines()) std::printf("%s\n", line.c_str());
  for (const std::string& line : UsageLines()) std::printf("%s\n", line.c_str());
  for (const char* line : kHelpTail) std::printf("%s\n", line);
  return 0;
}

int ShowVersion() {
  std::printf("pardavel %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
  return 0;
}

HostLine HostLineOf(const DropFile& drop) {
  HostLine line;
  line.door32 = drop.format == DropFormat::kDoor32Sys;
  line.comm_type = drop.comm_type.value_or(-1);
  line.handle = drop.comm_handle.value_or(-1);
  line.bbs_id = drop.bbs_id;
  line.com_port = drop.local ? 0 : drop.com_port.value_or(0);
  return line;
}

// The machine is made before any host file is read, so the drop file's first lines
// are read here for the line; the kit reads the whole file into the host picture
// later (and refuses it there, with its line number, when it cannot be read).
// "-Line:" on the command line names the line as PARDAVEL_LINE would, over both.
HostSetup HostSetupFor(int argc, char** argv, std::string* err) {
  HostSetup host;
  const std::vector<std::string> words(argv + 1, argv + argc);
  std::optional<std::string> path = FindDropFileParameter(words);
  if (path) {
    host.under_host = true;
    PosixDos dos(argc, argv);
    DropFound found;
    std::string why;
    HostLine line;
    if (ReadDropFile(dos, *path, &found, &why)) line = HostLineOf(found.drop);
    host.line = ChooseHostLine(line, SeeLineFacts(line.handle));
  }
  if (std::optional<std::string> given = LineParameter(words)) {
    host.line_given = true;
    if (!ParseLineChoice(given->c_str(), &host.line, err)) {
      *err = "-Line:" + err->substr(err->find(':') + 1);
      host.line = LineChoice{};
      host.line.unusable = *err;
    }
  }
  return host;
}

// For the sysop once the terminal is restored: what a refusal looked for. The
// line's own reason goes to the log as well, below the flow's "Can't initialize".
void KeepRefusalNote(FlowEnd end, std::string why) {
  if (end == FlowEnd::kNoFossil) {
    const std::string& line_error = g_machine->line().last_error();
    if (!line_error.empty()) g_hooks.LogProc("Line: " + line_error);
    why = Refusal(why, line_error);
  } else if (end == FlowEnd::kNoLocalScreen) {
    why = Refusal(why, g_machine->no_terminal_why());
  }
  if (!why.empty()) g_machine->AddExitNote(why);
}

}  // namespace

int main(int argc, char** argv) {
  SetNoteProgram("pardavel");
  InstallLastResort();  // before the first allocation that could fail
  IgnoreBrokenPipe();   // an answer nobody reads is no reason to die of SIGPIPE
  if (IsOnlyArgument(argc, argv, "--help")) return ShowHelp();
  if (IsOnlyArgument(argc, argv, "--version")) return ShowVersion();
  std::string refusal;
  const HostSetup host = HostSetupFor(argc, argv, &refusal);
  std::string machine_refusal;
  g_machine = PosixMachine::CreateRefusable(argc, argv, host, &machine_refusal);
  if (refusal.empty()) refusal = machine_refusal;
  // A lesser form of a service (a silent speaker) is no reason to stop; say why.
  if (!g_machine->warning().empty()) WriteNote(g_machine->warning());
  g_before_machine = SwapExitStep(ShutDownMachine);
  // The local screen's emulator, the door's own for the whole run: Halt never
  // returns, so it outlives every exit step.
  Emulator emulator(*TheMachine().screen, *TheMachine().speaker);
  SetLocalEmulator(&emulator);
  KitInit();
  // What nobody sees or hears is not drawn: the caller's bytes are the same.
  g_door.settings.LocalDisplay = g_machine->screen_shown();

  if (!refusal.empty()) {
    // No line and no local screen to tell: the log and standard error say why.
    if (HasParameters()) LogMachineRefusal(refusal);
    g_machine->AddExitNote(refusal);
    Halt();
  }
  ShowBanner();
  if (HasParameters()) {
    std::string why;
    FlowEnd end = RunMainFlow(&why);
    KeepRefusalNote(end, why);
  } else {
    ShowUsage();
  }
  Halt();
}
