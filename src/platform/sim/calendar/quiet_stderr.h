#pragma once

namespace nh::sim {

// While it lives, standard error (file descriptor 2) leads to /dev/null, and
// afterwards where it led before. libical prints warnings about malformed
// calendar files there ("Encountered END before BEGIN", ...) and has no
// switch to stop it, and the helper never writes to standard error. Nothing
// else in the process writes there, so redirecting the descriptor of the
// whole process for a moment affects nobody.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace nh::sim
