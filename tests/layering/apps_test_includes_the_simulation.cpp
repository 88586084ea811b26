// A canary of the layering check of the tests: a test of a service that
// includes the simulated Mac.
#include "apps/icons.h"
#include "platform/sim/apps/bundles.h"
#include "support/requests.h"
