// How fast bytes alone can go: reads with a 1 MiB buffer and answers every
// line of a read with the fixed "hello" reply, all of that read's replies in
// one write. No JSON at all.
#include <string>
#include <unistd.h>

int main() {
    static const char kReply[] = "{\"id\":1,\"result\":{\"version\":1,\"micWatch\":true}}\n";
    static char buffer[1 << 20];
    std::string out;
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) return 0;
        out.clear();
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] == '\n') out.append(kReply, sizeof kReply - 1);
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t w = write(1, out.data() + done, out.size() - done);
            if (w <= 0) return 0;
            done += static_cast<std::size_t>(w);
        }
    }
}
