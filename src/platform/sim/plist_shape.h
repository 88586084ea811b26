#pragma once

#include <string_view>

namespace nh::sim {

// True when a property list (binary or XML, as libplist tells them apart) is
// shaped so that libplist can read it safely: containers nested at most 256
// deep, and, in a binary list, whose objects may be shared, at most 2^20
// nodes once every shared object is copied out and no object inside itself.
// libplist recurses once per level without a limit and copies shared objects,
// so a deep list overflows the stack and a few hundred bytes of objects that
// each refer twice to the next expand beyond any memory. False as well for a
// binary list whose structure does not hold together (libplist refuses those).
bool plistShapeIsSafe(std::string_view bytes);

}  // namespace nh::sim
