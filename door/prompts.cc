// The paging prompts, owned here: the caller's colour strings around the words and
// the key letters.
#include "door/prompts.h"

#include <string>

#include "door/colors.h"

namespace {

DoorPrompts g_prompts;  // written by BuildPrompts (and tests)

}  // namespace

const DoorPrompts& Prompts() { return g_prompts; }
void SetPrompts(const DoorPrompts& prompts) { g_prompts = prompts; }
void ResetPrompts() { g_prompts = DoorPrompts{}; }

void BuildPrompts() {
  const std::string normal = Colors().ColorNormal.str();
  const std::string key = Colors().ColorKey.str();
  DoorPrompts p;
  p.MorePromptText = normal + "Press [" + key + "ENTER" + normal + "] to continue, [" + key + "S" +
                     normal + "] to Stop.";
  p.ContinuePromptText = normal + "Press [" + key + "ENTER" + normal + "] to continue.";
  p.StopKey = 'S';
  SetPrompts(p);
}
