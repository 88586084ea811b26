// A canary of the layering check: a service that includes the simulated Mac.
#pragma once

#include "calendar/records.h"
#include "platform/sim/world/world.h"
