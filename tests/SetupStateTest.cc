/*
 * Checks the setup state machine by stepping nextState from Start with one fixed agreement outcome
 * and comparing every state visited, then checks that End leads only to itself.
 */
#include <vector>

#include <gtest/gtest.h>

#include "setup/SetupUtility.h"

namespace {

std::vector<SetupState> walk(AgreementOutcome agreement) {
  std::vector<SetupState> visited;
  SetupState state = SetupState::Start;
  // The cap of ten steps turns a transition that never reaches End into a failed comparison
  // instead of an endless loop; Start itself is not recorded.
  while (state != SetupState::End && visited.size() < 10) {
    state = nextState(state, agreement);
    visited.push_back(state);
  }
  return visited;
}

TEST(SetupStateTest, AcceptedRunVisitsEveryScreenOnce) {
  EXPECT_EQ(walk(AgreementOutcome::Accepted),
            (std::vector<SetupState>{SetupState::Agreement, SetupState::Confirm,
                                     SetupState::Install, SetupState::Finished,
                                     SetupState::End}));
}

TEST(SetupStateTest, DeclinedRunEndsAfterTheAgreement) {
  EXPECT_EQ(walk(AgreementOutcome::None),
            (std::vector<SetupState>{SetupState::Agreement, SetupState::End}));
}

TEST(SetupStateTest, EndIsFinal) {
  EXPECT_EQ(nextState(SetupState::End, AgreementOutcome::Accepted),
            SetupState::End);
  EXPECT_EQ(nextState(SetupState::End, AgreementOutcome::None),
            SetupState::End);
}

}  // namespace
