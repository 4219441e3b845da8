// Row 25 of the local screen for the sysop (the caller's status or the key help),
// drawn straight on the text screen and never sent; and the sysop's extended keys:
// F9 help, Alt-S noise, Alt-J a shell while the caller waits.
#include "kit/console/status_line.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "kit/console/hooks.h"
#include "kit/console/output.h"
#include "kit/host/door_state.h"
#include "kit/host/local_screen.h"
#include "localterm/emulator.h"
#include "platform/machine.h"

namespace {

constexpr size_t kNameWidth = 35;
constexpr uint8_t kMusicNote = 14;
// Writing the last cell of the screen would scroll it; row 25 stops one short.
constexpr size_t kRowTextMax = TextScreen::kColumns - 1;

constexpr uint8_t kAltS = 0x1F;
constexpr uint8_t kAltJ = 0x24;
constexpr uint8_t kF9 = 0x43;

// A foreground above 15 blinks; the background counts by its low three bits.
uint8_t WithForeground(uint8_t attr, uint8_t color) {
  uint8_t out = static_cast<uint8_t>((attr & 0x70) | (color & 0x0F));
  return color > 15 ? static_cast<uint8_t>(out | 0x80) : out;
}

uint8_t WithBackground(uint8_t attr, uint8_t color) {
  return static_cast<uint8_t>((attr & 0x8F) | ((color & 0x07) << 4));
}

std::string StatusText(TimeMark deadline) {
  std::string_view name = g_door.host.CallerName;
  std::string text = " Online: ";
  text += name;
  if (name.size() < kNameWidth) text.append(kNameWidth - name.size(), ' ');
  text += "  (";
  text += TimeLeftStr(deadline).view();
  text += ") ";
  text += g_door.host.MultiLine ? "[ML] " : "[--] ";
  text += g_door.settings.DesqviewPresent ? "[DV] " : "[--] ";
  if (LocalEmulator().NoiseOff()) {
    text += "[ ] ";
  } else {
    text += '[';
    text += static_cast<char>(kMusicNote);
    text += "] ";
  }
  if (!g_door.settings.StatusHelpText.empty()) text += "F9=Help";
  return text;
}

// A name holding a byte the screen acts on (a damaged host file) must not move the
// cursor off row 25 or scroll the caller's rows away; every other byte is a glyph.
void WriteRow(TextScreen& screen, std::string_view text) {
  char row[kRowTextMax];
  const size_t n = std::min(text.size(), kRowTextMax);
  std::copy_n(text.data(), n, row);
  BlankControls(row, n, ' ', TextScreen::ActsOn);
  screen.WriteText(reinterpret_cast<const uint8_t*>(row), n);
}

void RunDosShell(uint16_t port) {
  SendLine(port, "Sysop is even naar DOS...");
  TickHook kept = g_hooks.TickProc;
  g_hooks.TickProc = NoTick;
  const Machine& machine = TheMachine();
  machine.screen->SetWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  machine.screen->ClearWindow();
  std::string comspec;
  if (!machine.dos->GetEnv("ComSpec", &comspec)) comspec.clear();
  std::string why;
  // Its exit code is not looked at; a shell that never started is the sysop's to know.
  if (machine.dos->Exec(comspec, "", &why) < 0) {
    const std::string failed = "Alt-J shell: " + why;
    LocalWriteLine(failed);
    g_hooks.LogProc(failed);
  }
  g_hooks.TickProc = kept;
  SendLine(port, "En weer terug...");
}

}  // namespace

void ShowStatusLine(TimeMark deadline) {
  TextScreen* screen = TheMachine().screen;
  const int x = screen->WhereX();
  const int y = screen->WhereY();
  const uint8_t attr = screen->attribute();

  screen->SetWindow(1, 1, TextScreen::kColumns, TextScreen::kRows);
  uint8_t status = WithForeground(attr, g_door.host.StatusForeground);
  screen->set_attribute(WithBackground(status, g_door.host.StatusBackground));
  screen->GotoXY(1, TextScreen::kRows);
  if (g_door.session.StatusHelpShown) {
    WriteRow(*screen, g_door.settings.StatusHelpText);
  } else {
    WriteRow(*screen, StatusText(deadline));
  }
  screen->ClearToEol();

  // Row 25 is the status line's: the emulator keeps to the rows above it.
  LocalEmulator().SetWindow(1, 1, TextScreen::kColumns, TextScreen::kRows - 1);
  screen->set_attribute(attr);
  screen->GotoXY(x, y);  // outside the new window: stays at its top-left
}

void SysopKey(uint16_t port, uint8_t scan) {
  switch (scan) {
    case kAltS: LocalEmulator().SetNoiseOff(!LocalEmulator().NoiseOff()); break;
    case kAltJ: RunDosShell(port); break;
    case kF9: g_door.session.StatusHelpShown = !g_door.session.StatusHelpShown; break;
    default: break;
  }
  g_hooks.TickProc(g_door.session.CallDeadline);
}

void NoTick(TimeMark) {}
