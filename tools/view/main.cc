// pardavel-view: shows ANSI, AVATAR and ANSI-music files the way the door shows
// them on the sysop's screen: every byte through the local terminal emulator, the
// screen mirrored on this terminal, music on PARDAVEL_SPEAKER (wav:FILE to hear it).
// A key ends the view; PARDAVEL_SNAPSHOT=FILE keeps the screen as text.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "localterm/emulator.h"
#include "localterm/music.h"
#include "platform/machine.h"
#include "platform/posix/posix_machine.h"

namespace {

bool ReadFile(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pardavel-view FILE...\n");
    return 2;
  }
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string bytes;
    if (!ReadFile(argv[i], &bytes)) {
      std::fprintf(stderr, "pardavel-view: cannot read %s\n", argv[i]);
      return 1;
    }
    files.push_back(std::move(bytes));
  }
  std::string err;
  std::unique_ptr<PosixMachine> machine = PosixMachine::Create(1, argv, &err);
  if (!machine) {
    std::fprintf(stderr, "pardavel-view: %s\n", err.c_str());
    return 1;
  }
  if (!machine->warning().empty())
    std::fprintf(stderr, "pardavel-view: %s\n", machine->warning().c_str());
  InitMusic();
  InitEmulator();
  for (const std::string& bytes : files) {
    for (char c : bytes) DisplayChar(static_cast<uint8_t>(c));
  }
  if (machine->terminal()) (void)TheMachine().keyboard->ReadKey();  // shows the screen first
  machine->Shutdown();
  return 0;
}
