#pragma once

#include "kxSectionContainer.h"
#include "kxString.h"

// Erases `key` from `section` when `preferences` holds both; nothing otherwise.
void kxRemoveParameter(kxSectionContainer& preferences, const kxString& section, const kxString& key);

// Drops the native writer's compression method and level, so that values
// stored by an earlier version of the program are not taken over.
void kxRemoveCompressionPreferences(kxSectionContainer& preferences);
