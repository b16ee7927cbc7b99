// A stand-in for the game's program in the replay checks: called as the server calls the game
// (--replay FILE ... --report FILE), it does what the replay file tells it to, one word and its
// numbers:
//   score N M   play fair: print "replay: score N", report N reached and M recorded
//   status S    exit with status S at once (2: a damaged file, 3: another version)
//   loop        spin on the CPU forever          sleep    block forever without using the CPU
//   bigfile     write a file without end         flood    print without end
//   garbage     print something that is not a score
//   memory      allocate 4 GB and touch it; exits 4 when the allocation is refused
//   files       open files until refused; prints how many it got as the score
//   env         print its environment and working directory instead of a score
//   gate N M    make the fifo "gate" in its directory, wait for a line through it, then as score
// and the attempts to reach past its walls, each printing "reached" or "refused" (why on stderr):
//   connect PORT   a TCP connection to 127.0.0.1:PORT      resolve NAME   look the name up
//   read PATH      open a file for reading                 write PATH     create a file
//   signal PID     ask whether PID may be signalled        unshare        a new user namespace
//   trace PID      attach to PID as a debugger            limit PID      read PID's file limit
// Called with the words as its arguments, it does the same without a file.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string argAfter(int argc, char** argv, const std::string& flag) {
    for (int i = 1; i + 1 < argc; ++i)
        if (flag == argv[i]) return argv[i + 1];
    return {};
}

int attempt(bool reached, const char* what) {
    if (!reached) std::fprintf(stderr, "probe: %s: %s\n", what, std::strerror(errno));
    std::puts(reached ? "reached" : "refused");
    return 0;
}

bool connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
}

bool resolve(const std::string& name) {
    addrinfo* found = nullptr;
    const int r = ::getaddrinfo(name.c_str(), "80", nullptr, &found);
    if (found) ::freeaddrinfo(found);
    if (r != 0) errno = EHOSTUNREACH;
    return r == 0;
}

// Waits for the test to open the fifo's other end and send a line.
bool passGate() {
    if (::mkfifo("gate", 0600) != 0) return false;
    std::ifstream gate("gate");
    std::string line;
    return static_cast<bool>(std::getline(gate, line));
}

}  // namespace

int main(int argc, char** argv) {
    std::string command;
    for (int i = 1; i < argc; ++i) command += std::string(i > 1 ? " " : "") + argv[i];
    const std::string file = argAfter(argc, argv, "--replay");
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        std::getline(in, command);
    }
    std::istringstream words(command);
    std::string word;
    words >> word;
    if (word == "gate") {
        if (!passGate()) return 7;
        word = "score";
    }
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    const std::string target = rest.empty() ? "" : rest[0];
    auto number = [&](size_t i) { return i < rest.size() ? std::atol(rest[i].c_str()) : 0L; };
    if (word == "connect") return attempt(connectTo(static_cast<int>(number(0))), "connect");
    if (word == "resolve") return attempt(resolve(target), "resolve");
    if (word == "read") return attempt(::open(target.c_str(), O_RDONLY) >= 0, "read");
    if (word == "write")
        return attempt(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600) >= 0, "write");
    if (word == "signal") return attempt(::kill(static_cast<int>(number(0)), 0) == 0, "signal");
    if (word == "limit") {
        rlimit64 old{};
        return attempt(::prlimit64(static_cast<int>(number(0)), RLIMIT_NOFILE, nullptr, &old) == 0,
                       "limit");
    }
    if (word == "unshare") return attempt(::unshare(CLONE_NEWUSER) == 0, "unshare");
    if (word == "trace")
        return attempt(::ptrace(PTRACE_ATTACH, static_cast<int>(number(0)), nullptr, nullptr) == 0,
                       "trace");
    if (word == "score") {
        const long reached = number(0), recorded = number(1);
        const std::string report = argAfter(argc, argv, "--report");
        if (!report.empty()) {
            std::ofstream out(report);
            out << "{\"version\":1,\"replay\":{\"score\":" << reached
                << ",\"recorded_score\":" << recorded << ",\"version\":\"probe\"}}\n";
        }
        std::printf("replay: score %ld\n", reached);
        return 0;
    }
    if (word == "status") {
        const int status = rest.empty() ? 1 : static_cast<int>(number(0));
        std::fprintf(stderr, "probe: status %d\n", status);
        return status;
    }
    if (word == "loop") {
        volatile unsigned long n = 0;
        for (;;) n = n + 1;
    }
    if (word == "sleep") {
        for (;;) ::pause();
    }
    if (word == "bigfile") {
        std::vector<char> block(1 << 20, 'x');
        FILE* f = std::fopen("big.bin", "wb");
        if (!f) return 5;
        for (;;)
            if (std::fwrite(block.data(), 1, block.size(), f) != block.size()) return 6;
    }
    if (word == "flood") {
        for (;;) std::fputs("replay: score 1\n", stdout);
    }
    if (word == "garbage") {
        std::puts("replay: score lots");
        return 0;
    }
    if (word == "memory") {
        const size_t size = size_t(4) << 30;
        char* p = new (std::nothrow) char[size];
        if (!p) return 4;
        std::memset(p, 1, size);
        std::printf("replay: score %d\n", p[size - 1]);
        return 0;
    }
    if (word == "files") {
        int opened = 0;
        while (std::fopen("/dev/null", "r")) ++opened;
        std::printf("replay: score %d\n", opened);
        return 0;
    }
    if (word == "env") {
        for (char** e = environ; *e; ++e) std::printf("%s\n", *e);
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) std::printf("cwd=%s\n", cwd);
        std::printf("stdin=%s\n", std::cin.peek() == EOF ? "empty" : "data");
        return 0;
    }
    std::fprintf(stderr, "probe: unknown word \"%s\"\n", word.c_str());
    return 1;
}
