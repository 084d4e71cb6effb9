#pragma once

#include "kxSectionContainer.h"

// Every section and key the program knows, each with its built-in default.
// The application core merges it into the live preferences before the stored
// ones are loaded over it, so every key below exists on a fresh machine.
kxSectionContainer kxCreateDefaultPreferences();

// Creates section "Web" in `preferences` with the maker's contact texts.
void kxAddWebPreferences(kxSectionContainer& preferences);
