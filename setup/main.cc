#include "setup/SetupUtility.h"

// Arguments are ignored: the whole setup runs inside the constructor.
int main() { return SetupUtility().exitStatus(); }
