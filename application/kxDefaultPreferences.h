#pragma once

#include <cstdint>

#include "kxSectionContainer.h"

// Gzip level 2: the native writer's compression code wherever no other is
// chosen.
constexpr int32_t kxDefaultCompressionCode = 2;

// Every section and key the program knows, each with its built-in default.
// The application core merges it into the live preferences before the stored
// ones are loaded over it, so every key below exists on a fresh machine.
kxSectionContainer kxCreateDefaultPreferences();

// Creates section "Web" in `preferences` with the maker's contact texts.
void kxAddWebPreferences(kxSectionContainer& preferences);
