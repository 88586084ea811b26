// Must not compile: floating-point std::to_chars needs a C++ runtime newer
// than macOS 12.0's; Apple's libc++ marks it unavailable for that target.
#include <charconv>

char* written(char* first, char* last) { return std::to_chars(first, last, 0.5).ptr; }
