// PLACEHOLDER until the colour strings are built: the owner replaces this whole file.
#include "door/colors.h"

DoorColors g_colors;
DoorColors::DoorColors() : SepChar(static_cast<char>(196)) {}
void SetupColors() {}
