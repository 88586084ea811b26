#pragma once

#include <sys/socket.h>
#include <unistd.h>

namespace nh::test {

// What carries a host's bytes: a pipe, or a connected pair of UNIX stream
// sockets, which is what Node.js and Electron give a child for its standard
// input and output.
enum class ChannelKind { pipe, socketPair };

// A pipe (or a socket pair used as one: one end read, the other written)
// whose ends are closed when it goes (or before, one by one).
struct Pipe {
    int read = -1, write = -1;
    explicit Pipe(ChannelKind kind = ChannelKind::pipe) {
        int ends[2];
        if ((kind == ChannelKind::pipe ? ::pipe(ends) : ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends)) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

}  // namespace nh::test
