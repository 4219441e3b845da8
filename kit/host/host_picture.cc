// The kit's own settings from a whole host picture, for a reader that fills the
// picture at once (a drop file); the RemoteAccess readers copy theirs part by part.
#include "kit/host/host_picture.h"

#include "kit/host/door_state.h"
#include "platform/machine.h"

void ApplyHostPicture() {
  const HostPicture& host = g_door.host;
  DoorSettings& d = g_door.settings;
  d.GraphicsMode = host.GraphicsMode;
  d.TranslateHighAscii = host.TranslateHighAscii;
  d.PauseEachPage = host.PauseEachPage;
  d.ScreenLines = host.ScreenLines;
  d.ClearScreenAllowed = host.ClearScreenAllowed;
  d.UseShare = host.UseShare;
  d.ErrorLogName = host.LogPath;
  TheMachine().screen->set_snow_check(host.SnowCheck);
}
