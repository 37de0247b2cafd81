// The setup run: the screens shown in order around the install.
#ifndef HOLLOWFEN_SETUP_SETUPUTILITY_H_
#define HOLLOWFEN_SETUP_SETUPUTILITY_H_

#include <cstdint>

#include "bundle/Failure.h"
#include "console/SlowOutput.h"

enum class SetupState : std::int32_t {
  Start,
  Agreement,
  Confirm,
  Install,
  Finished,
  End,
};

enum class AgreementOutcome : std::uint8_t { None = 0, Accepted = 1 };

// The state that follows `state`; only the agreement screen can end a run
// early.
SetupState nextState(SetupState state, AgreementOutcome agreement);

// Constructing a SetupUtility runs the whole setup, from the banner to the
// closing screen, reading answers from std::cin. It owns the pacing of
// std::cout for its lifetime: `pacer` is the first member, so it is in place
// before anything is printed and is the last thing destroyed.
class SetupUtility {
 public:
  SetupUtility();
  SetupUtility(const SetupUtility&) = delete;
  SetupUtility& operator=(const SetupUtility&) = delete;

  // 0 after an installation or a declined agreement; 1 when the installer
  // refused to run or the installation failed.
  int exitStatus() const { return status; }

 private:
  void step();
  void showAgreement();
  void showConfirm();
  void showFinished();
  void showFailed(const Failure& failure);

  SlowOutput pacer;
  SetupState state = SetupState::Start;
  AgreementOutcome agreement = AgreementOutcome::None;
  StepResult installFailure;
  int status = 0;
};

#endif  // HOLLOWFEN_SETUP_SETUPUTILITY_H_
