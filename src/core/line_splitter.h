#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace nh {

// Cuts a byte stream into lines at each LF, with no limit on a line's length.
// Each line is passed on without its LF and without one CR before it. Bytes
// after the last LF wait for more input.
class LineSplitter {
public:
    void feed(std::string_view bytes, const std::function<void(std::string_view)>& onLine);

private:
    std::string pending_;  // the start of a line whose LF has not come yet
};

}  // namespace nh
