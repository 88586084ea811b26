// The physical limit of a stdio request/reply helper on this machine: reads
// lines with a large buffer and answers each with a fixed reply of the same
// length as the helper's "hello" reply, in one write.
#include <cstring>
#include <string>
#include <unistd.h>

int main() {
    static const char kReply[] = "{\"id\":1,\"result\":{\"version\":1,\"micWatch\":true}}\n";
    static char buffer[1 << 20];
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) return 0;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n' && write(1, kReply, sizeof kReply - 1) < 0) return 0;
        }
    }
}
