#include "helper/startup.h"

int main() {
    nh::openClosedStandardDescriptors();
    nh::runHelper(nh::nativePlatform());
}
