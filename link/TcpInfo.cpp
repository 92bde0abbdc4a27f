// The kernel's round-trip figures of a connection. Apart from the rest of the stream because
// the C library's <netinet/tcp.h> lacks the minimum round trip and cannot be included beside
// <linux/tcp.h>, which has it.
#include <cstddef>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

// The least round trip the connection has seen, in microseconds: the network's own, without
// the waits of delayed acknowledgements that the smoothed figure takes in; -1 unknown.
long long MinRoundTripUs(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < socklen_t(offsetof(tcp_info, tcpi_min_rtt) + sizeof info.tcpi_min_rtt))
        return -1;
    return info.tcpi_min_rtt;
}
