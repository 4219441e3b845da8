// The snapshot file: a picture, or one complete write of the screen's text.
#include "platform/posix/snapshot.h"

#include "base/text.h"
#include "platform/posix/screen_picture.h"
#include "platform/posix/whole_file.h"

bool IsPictureName(const std::string& path) {
  return path.size() > 4 && UpperStr(path.substr(path.size() - 4)) == ".PNG";
}

bool WriteSnapshot(const ScreenBuffer& screen, const std::string& path, std::string* err) {
  if (IsPictureName(path)) return WriteScreenPng(screen, path, err);
  return WriteWholeFile(path, screen.SnapshotText(), err);
}
