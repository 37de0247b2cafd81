// The bundle's tar archive, linked into the executable at build time.
#ifndef HOLLOWFEN_BUNDLE_BUNDLEARCHIVE_H_
#define HOLLOWFEN_BUNDLE_BUNDLEARCHIVE_H_

#include <cstdint>

// The archive bytes lie between these two markers, defined by the
// assembler source that includes the tar file. They are read-only.
extern "C" const unsigned char bundleArchiveBegin[];
extern "C" const unsigned char bundleArchiveEnd[];

// bundleArchiveEnd - bundleArchiveBegin, fixed before main runs.
extern const std::uint64_t bundleArchiveSize;

// Recorded by the build from the archive it embedded: its checksum (see
// Checksum.h) and the disk space its contents take once unpacked.
extern const std::uint64_t bundleArchiveChecksum;
extern const std::uint64_t bundleUnpackedSize;

#endif  // HOLLOWFEN_BUNDLE_BUNDLEARCHIVE_H_
