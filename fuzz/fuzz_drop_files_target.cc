// Fuzzes the drop-file parsers: any bytes read as each of the four formats, a
// refusal always saying why and naming its line, a file taken always giving a
// caller's name with no control byte in it, and the host picture and the line
// choice made from it always in range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "kit/host/drops/drop_picture.h"
#include "platform/posix/host_line.h"

namespace {

bool NoControl(std::string_view text) {
  for (char c : text) {
    if (static_cast<uint8_t>(c) < 32 && c != '\t') return false;
  }
  return true;
}

void CheckTaken(const DropFile& drop) {
  CHECK(NoControl(drop.real_name) && NoControl(drop.alias) && NoControl(drop.bbs_id));
  CHECK(!drop.real_name.empty() || !drop.alias.empty());
  CHECK(drop.line_count >= 11);
  CHECK(!drop.comm_type || (*drop.comm_type >= 0 && *drop.comm_type <= 2));
  DropFound found;
  found.drop = drop;
  found.directory = "/srv/bbs/node1/";
  HostPicture picture;
  FillHostPicture(found, DropContext{}, &picture);
  CHECK(picture.MinutesLeft >= 1 && picture.ScreenLines >= 1 && picture.Baud > 0);
  CHECK(picture.GraphicsMode <= 2 && picture.SerialPort >= 1);
  HostLine line;
  line.door32 = drop.format == DropFormat::kDoor32Sys;
  line.comm_type = drop.comm_type.value_or(-1);
  line.handle = drop.comm_handle.value_or(-1);
  line.bbs_id = drop.bbs_id;
  for (bool socket : {false, true}) {
    for (bool usable : {false, true}) {
      LineChoice choice = ChooseHostLine(line, LineFacts{socket, usable, false});
      CHECK(choice.kind != LineChoice::Kind::kFd || choice.fd == line.handle);
      CHECK(usable || choice.kind != LineChoice::Kind::kStdio || !choice.unusable.empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (DropFormat format : {DropFormat::kDoor32Sys, DropFormat::kDoorSys, DropFormat::kDorInfoDef,
                            DropFormat::kChainTxt}) {
    DropFile drop;
    std::string why;
    if (ParseDropFile(format, bytes, &drop, &why)) {
      CHECK(drop.format == format);
      CheckTaken(drop);
    } else {
      CHECK(!why.empty());
      CHECK(why.rfind("line", 0) == 0 || why == "the file is empty");
    }
  }
  return 0;
}
