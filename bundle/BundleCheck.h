// The build's check of a bundle archive before it is embedded in the
// installer: the installer hands the archive to tar unseen, so anything that
// could write outside the bundle folder, or a bundle a host could not load,
// must be refused here.
#ifndef HOLLOWFEN_BUNDLE_BUNDLECHECK_H_
#define HOLLOWFEN_BUNDLE_BUNDLECHECK_H_

#include <string>
#include <string_view>

// Empty when `archiveBytes` is a GNU tar archive of a sound Hollowfen_2.vst3
// bundle; otherwise one sentence naming the first fault found and, where
// there is one, the member at fault: member "./x": what is wrong.
std::string checkBundle(std::string_view archiveBytes);

#endif  // HOLLOWFEN_BUNDLE_BUNDLECHECK_H_
