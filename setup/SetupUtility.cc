/*
 * Runs the interactive setup as a small state machine. The constructor refuses with status 1
 * unless stdin, stdout and stderr are all terminals; otherwise it prints the banner and calls step
 * until the state is End. Each step first moves to the next state, using the agreement answer
 * recorded so far, and then shows that state's screen. The install step stores its result in
 * installFailure, which the Finished step reads to pick the success or failure screen. A declined
 * agreement goes straight to End with status 0.
 */
#include "setup/SetupUtility.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "bundle/Install.h"
#include "bundle/Product.h"
#include "setup/AgreementText.h"
#include "setup/Answer.h"

namespace {

constexpr std::string_view titleRule = "================================";
constexpr std::string_view textRule = "--------------------------------";

// isatty returns 1 only for a terminal; any other value, including the 0 of a redirected stream,
// counts as not a terminal.
bool isTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

// At end of input getline leaves the line empty, so a closed input reads as an empty answer and
// the agreement is declined.
std::string readLine() {
  std::string line;
  std::getline(std::cin, line);
  return line;
}

}  // namespace

SetupState nextState(SetupState state, AgreementOutcome agreement) {
  switch (state) {
    case SetupState::Start:
      return SetupState::Agreement;
    case SetupState::Agreement:
      return agreement == AgreementOutcome::Accepted ? SetupState::Confirm
                                                     : SetupState::End;
    case SetupState::Confirm:
      return SetupState::Install;
    case SetupState::Install:
      return SetupState::Finished;
    case SetupState::Finished:
    case SetupState::End:
      return SetupState::End;
  }
  // Reached only for a value outside the enumeration, which then ends the run.
  return SetupState::End;
}

SetupUtility::SetupUtility() {
  if (!isTerminal(stdin) || !isTerminal(stdout) || !isTerminal(stderr)) {
    std::cout << productTitle << " Setup Utility"
              << ": This program must be run in a terminal." << std::endl;
    status = 1;
    return;
  }
  std::cout << productTitle << " Setup Utility" << std::endl;
  std::cout << makerAddress << std::endl;
  while (state != SetupState::End)
    step();
}

void SetupUtility::step() {
  // Advancing before acting means Start is never shown and End shows nothing, so the constructor's
  // loop stops right after reaching it.
  state = nextState(state, agreement);
  switch (state) {
    case SetupState::Agreement:
      showAgreement();
      break;
    case SetupState::Confirm:
      showConfirm();
      break;
    case SetupState::Install:
      installFailure = install();
      break;
    case SetupState::Finished:
      if (installFailure)
        showFailed(*installFailure);
      else
        showFinished();
      break;
    case SetupState::Start:
    case SetupState::End:
      break;
  }
}

void SetupUtility::showAgreement() {
  std::cout << std::endl;
  std::cout << agreementText << std::endl;
  std::cout << textRule << std::endl;
  std::cout << "Do you agree to the terms of the above software license? [Y/N] ";
  if (isAcceptedAnswer(readLine()))
    agreement = AgreementOutcome::Accepted;
}

void SetupUtility::showConfirm() {
  std::cout << std::endl << std::endl;
  std::cout << "Confirm Installation" << std::endl;
  std::cout << titleRule << std::endl;
  std::cout << "The program will be written to: " << bundleDirectory
            << std::endl;
  std::cout << std::endl;
  std::cout << "Press the ENTER key to proceed." << std::endl;
  readLine();
}

void SetupUtility::showFinished() {
  std::cout << std::endl << std::endl;
  std::cout << "Thanks!" << std::endl;
  std::cout << titleRule << std::endl;
  std::cout << "The plugin has been installed." << std::endl;
  std::cout << "To fully uninstall the it, delete " << bundleDirectory << "."
            << std::endl;
  std::cout << std::endl;
}

void SetupUtility::showFailed(const Failure& failure) {
  std::cout << std::endl << std::endl;
  std::cout << "Installation Failed" << std::endl;
  std::cout << titleRule << std::endl;
  std::cout << failure.what << ": " << failure.reason << "." << std::endl;
  std::cout << std::endl;
  status = 1;
}
