// Plain blocking HTTP/1.1 over a socket of its own, for tests that need what a library client
// hides: the source address, half-closes, bytes that are not quite HTTP, the raw reply.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zbservertest {

// A connection from `source` (bound before connecting, so the server sees that address) to
// 127.0.0.1:port, blocking with a 5 s receive limit; -1 when it could not be made.
inline int connectFrom(const std::string& source, int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{5, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

inline void sendAll(int s, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Everything the server sends until it closes (or 5 s of silence).
inline std::string readToEnd(int s) {
    std::string reply;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(s, buf, sizeof buf, 0)) > 0) reply.append(buf, size_t(n));
    return reply;
}

struct Exchange {
    int status = 0;  // 0: no reply
    std::string head, body;
};

inline Exchange parse(const std::string& reply) {
    Exchange e;
    const size_t end = reply.find("\r\n\r\n");
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return e;
    e.status = std::atoi(reply.c_str() + 9);
    e.head = reply.substr(0, end);
    e.body = reply.substr(end + 4);
    return e;
}

// One request on a fresh connection from `source`; the server closes after it.
inline Exchange request(int port, const std::string& target, const std::string& source = "127.0.0.1",
                 const std::string& headers = "") {
    const int s = connectFrom(source, port);
    if (s < 0) return {};
    sendAll(s, "GET /" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                   headers + "\r\n");
    const std::string reply = readToEnd(s);
    ::close(s);
    return parse(reply);
}

}  // namespace zbservertest
