#include <cstdio>
#include <cstring>

// Command-line entry of the capture helper. Recording arrives with the capture engine; until
// then the helper knows its version and its usage.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("tapcorder 0.1.0\n", stdout);
            return 0;
        }
    }
    std::fputs("usage: --out <folder>\n", stderr);
    return 1;
}
