#pragma once

// Darwin's <AvailabilityMacros.h>, as far as the headers the check parses use
// it (GoogleTest's includes it and uses nothing of it): the deployment target,
// as the compiler gives it.

#define MAC_OS_X_VERSION_MIN_REQUIRED __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__
