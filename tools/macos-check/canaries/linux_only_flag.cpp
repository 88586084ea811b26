// Must not compile: MSG_NOSIGNAL is Linux's; Darwin has no such flag (it sets
// SO_NOSIGPIPE on the socket instead).
#include <sys/socket.h>
#include <sys/types.h>

long sendQuietly(int socket, const void* data, unsigned long size) { return send(socket, data, size, MSG_NOSIGNAL); }
