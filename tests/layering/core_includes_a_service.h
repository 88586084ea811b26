// A canary of the layering check: core that includes a service.
#pragma once

#include "core/output.h"
#include "mic/watcher.h"
