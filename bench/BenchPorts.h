#pragma once

// Ports of the benchmarks' own: a console a benchmark starts must not knock at the command
// channel's usual port, where a simulator or another program of the machine may listen.

#include "session/Settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

// A loopback port that no program listens on just now (the system hands out a free one
// and it is let go at once): the main window's attempts at the channel are refused there.
inline int unusedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The settings a benchmark's session starts from: the command channel on a port of its own.
inline AppSettings benchSettings()
{
    AppSettings settings;
    if (const int port = unusedLoopbackPort())
        settings.channelPort = port;
    return settings;
}

} // namespace bench
