// The door's own settings for its pages: the paging prompts and the stop key, built
// by the main flow for the caller's colours and read by the listing.
#pragma once
#include "base/short_string.h"

struct DoorPrompts {
  ShortString<255> MorePromptText = "Press [ENTER] to continue or [S] to Stop..";
  ShortString<255> ContinuePromptText = "Press [ENTER] to continue..";
  char StopKey = 'S';
};

/// The prompts in force: the initial ones until BuildPrompts.
const DoorPrompts& Prompts();
/// The prompts for the colour strings in force (SetupColors first).
void BuildPrompts();
/// Puts prompts in force; BuildPrompts and tests are its only callers.
void SetPrompts(const DoorPrompts& prompts);
/// The initial prompts again.
void ResetPrompts();
