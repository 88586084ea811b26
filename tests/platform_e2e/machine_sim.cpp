#include "platform_e2e/machine.h"

namespace nh::e2e {

std::optional<std::string> runningMacOsVersion() { return std::nullopt; }
std::optional<bool> accessibilityTrusted() { return std::nullopt; }

}  // namespace nh::e2e
