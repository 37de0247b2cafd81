// How a step of the installation says that it failed.
#ifndef HOLLOWFEN_BUNDLE_FAILURE_H_
#define HOLLOWFEN_BUNDLE_FAILURE_H_

#include <optional>
#include <string>

// `what` names the step in the user's words ("Could not write the temporary
// archive in /tmp"), `reason` gives the cause, usually the system's own
// error text. A screen prints them once, as "what: reason."
struct Failure {
  std::string what;
  std::string reason;
};

// Empty when the step succeeded.
using StepResult = std::optional<Failure>;

#endif  // HOLLOWFEN_BUNDLE_FAILURE_H_
