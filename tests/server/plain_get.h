// Plain blocking GETs against a zabolin-server the test started, for many client threads at
// once (the game's own client pumps on one thread).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace zbservertest {

// One GET over a fresh connection, as a plain blocking exchange: status and body, or status 0
// when nothing came back (a server that is gone). For many client threads at once.
inline std::pair<int, std::string> plainGet(int port, const std::string& target) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{5, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request =
            "GET /" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(s, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buf[4096];
            ssize_t n;
            while ((n = ::recv(s, buf, sizeof buf, 0)) > 0) reply.append(buf, size_t(n));
        }
    }
    ::close(s);
    const size_t head = reply.find("\r\n\r\n");
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || head == std::string::npos) return {0, ""};
    return {std::atoi(reply.c_str() + 9), reply.substr(head + 4)};
}

inline int portOf(const std::string& url) {
    return std::atoi(url.c_str() + url.rfind(':') + 1);
}

}  // namespace zbservertest
