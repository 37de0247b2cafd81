/*
 * Computes the embedded archive's length from its two linked-in markers before main runs.
 */
#include "bundle/BundleArchive.h"

const std::uint64_t bundleArchiveSize =
    static_cast<std::uint64_t>(bundleArchiveEnd - bundleArchiveBegin);
