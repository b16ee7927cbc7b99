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
// Called with the word itself as the first argument, it does the same without a file.
#include <unistd.h>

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

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    const std::string file = argAfter(argc, argv, "--replay");
    if (!file.empty()) {
        std::ifstream in(file, std::ios::binary);
        std::getline(in, command);
    }
    std::istringstream words(command);
    std::string word;
    words >> word;
    if (word == "score") {
        long reached = 0, recorded = 0;
        words >> reached >> recorded;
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
        int status = 1;
        words >> status;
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
