#pragma once

#include <cstdint>
#include <string>

// The name a converter writes OUTPUT under until the file is complete:
// OUTPUT's file name + ".part-" + the writer's process id, in OUTPUT's folder.
// A file name that would exceed 255 bytes is shortened at a UTF-8 character
// boundary until it fits, so the temporary is always creatable where OUTPUT
// is. The queue computes the same name to remove a killed converter's leftover.
std::string kxGetTemporaryOutputPath(const std::string& outputPath, int64_t processId);
// The file name that a temporary's file name stands for: its name without
// ".part-" and the process id (cut short where the temporary's was); "" for
// a name that is no temporary's.
std::string kxGetOutputNameOfTemporary(const std::string& temporaryName);
