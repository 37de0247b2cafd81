// Puts the embedded bundle into the user's per-user VST3 folder.
#ifndef HOLLOWFEN_BUNDLE_INSTALL_H_
#define HOLLOWFEN_BUNDLE_INSTALL_H_

#include <cstddef>
#include <cstdio>

#include "bundle/Failure.h"

// Prints "Done.", checks the embedded archive against its checksum and the
// free space it needs, writes it to a new file in /tmp, creates the bundle
// directory with `mkdir -p` and has `tar` unpack the archive into it. Stops
// at the first step that fails and says which; nothing is written before the
// checks pass, and the temporary archive is removed whatever happens.
StepResult install();

// Writes `size` bytes to `file` in one go and closes it. Returns 0, or the
// errno of the first thing that went wrong; the file is closed either way.
int writeFile(std::FILE* file, const unsigned char* bytes, std::size_t size);

#endif  // HOLLOWFEN_BUNDLE_INSTALL_H_
