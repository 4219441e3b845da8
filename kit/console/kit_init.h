// Kit start-up and its step in the program's exit chain.
#pragma once

void KitInit();
void KitExit();
