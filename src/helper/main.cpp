#include "helper/startup.h"

int main() { nh::runHelper(nh::nativePlatform()); }
