/*
 * Swaps std::cout's buffer on construction and restores it on destruction.
 */
#include "console/SlowOutput.h"

#include <iostream>

SlowOutput::SlowOutput() : savedBuf(std::cout.rdbuf(&buf)) {}

SlowOutput::~SlowOutput() { std::cout.rdbuf(savedBuf); }
