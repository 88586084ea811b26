#include "core/startup.h"

int main() { nh::runHelper(nh::nativePlatform()); }
