// The program's start-up, in the order the door's modules expect: the machine
// underneath (its shutdown the oldest exit step), the music player, the local
// terminal emulator, the door kit; then the entry: the banner, and the usage text
// or the main flow. Every way out goes through Halt, and so through every exit step.
// A person at a shell may ask for --help or --version instead: those are answered
// on standard output before anything of the door starts, and read no host file.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "door/main_flow.h"
#include "door/options.h"
#include "kit/console/kit_init.h"
#include "localterm/emulator.h"
#include "localterm/music.h"
#include "platform/exit_chain.h"
#include "platform/posix/fossil_driver.h"
#include "platform/posix/hangup_signal.h"
#include "platform/posix/last_resort.h"
#include "platform/posix/posix_machine.h"
#include "platform/posix/sysop_notes.h"

namespace {

std::unique_ptr<PosixMachine> g_machine;
ExitStep g_before_machine = nullptr;

// What --help adds to the banner and the usage text: how a Unix host reaches it.
const char* const kHelpTail[] = {
    "",
    "The host runs it from a menu item that starts an external program (type 7),",
    "in the node's directory. Environment: RA (the host's system directory),",
    "PARDAVEL_LINE (the caller's line), PARDAVEL_LOCAL (the sysop's terminal),",
    "PARDAVEL_SPEAKER, PARDAVEL_SNAPSHOT, PARDAVEL_DRIVE_<letter>, USESHARE, ComSpec;",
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

// For the sysop once the terminal is restored: what a refusal looked for.
void KeepRefusalNote(FlowEnd end, std::string why) {
  if (end == FlowEnd::kNoFossil) why = Refusal(why, g_machine->line().last_error());
  if (!why.empty()) g_machine->AddExitNote(why);
}

}  // namespace

int main(int argc, char** argv) {
  SetNoteProgram("pardavel");
  InstallLastResort();  // before the first allocation that could fail
  IgnoreBrokenPipe();   // an answer nobody reads is no reason to die of SIGPIPE
  if (IsOnlyArgument(argc, argv, "--help")) return ShowHelp();
  if (IsOnlyArgument(argc, argv, "--version")) return ShowVersion();
  std::string err;
  g_machine = PosixMachine::Create(argc, argv, &err);
  if (!g_machine) {
    // Without a machine there is no local screen to tell; a door still ends with 0.
    WriteNote(err);
    return 0;
  }
  // A lesser form of a service (a silent speaker) is no reason to stop; say why.
  if (!g_machine->warning().empty()) WriteNote(g_machine->warning());
  g_before_machine = SwapExitStep(ShutDownMachine);
  InitMusic();
  InitEmulator();
  KitInit();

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
