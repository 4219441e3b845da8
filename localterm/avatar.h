// The AVATAR/0+ side of the local emulator: the form feed, telling when a collected
// ^V or ^Y sequence is complete (or can never be), and executing it.
#pragma once
#include <cstdint>
#include <string_view>

/// AvatarAttr 3 and colours unlocked.
void ResetAvatarState();
uint8_t AvatarAttr();

/// AvatarAttr and the screen attribute 3, then the window cleared.
void AvatarFormFeed();
/// seq (introducer included) has reached its full length.
bool AvatarSequenceComplete(std::string_view seq);
/// No further byte can complete seq: an unknown ^V command, or a ^V^Y pattern
/// longer than the sequence buffer holds. Such a sequence is dropped.
bool AvatarSequenceHopeless(std::string_view seq);
/// One complete sequence; afterwards the screen attribute is AvatarAttr.
void DoAvatarSequence(std::string_view seq);
