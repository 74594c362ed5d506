// hollowmere-loggen: writes a synthetic game-server log.
#include <cstdio>
#include <string>

#include "bench/loggen.h"

namespace {

// Prints the usage to `to`, with the option help from hm::loggen::OptionsHelp set in at the %s.
void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: hollowmere-loggen [options] OUTPUT\n"
                 "Writes a deterministic Call of Duty / Call of Duty 2 server log to OUTPUT (\"-\": standard "
                 "output).\n\n%s  --stats           print what the log holds (to standard error)\n",
                 hm::loggen::OptionsHelp());
}

} // namespace

int main(int argc, char** argv) {
    hm::loggen::Options o;
    std::string output, error;
    bool printStats = false, help = false;
    // Handles the arguments that ParseCommandLine leaves to it: returns 1 when argv[i] is used and
    // 0 when not. Only the first argument that is "-" or does not start with '-' becomes OUTPUT; a
    // second such argument returns 0.
    auto other = [&](int i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") help = true;
        else if (a == "--stats") printStats = true;
        else if (output.empty() && (a == "-" || a[0] != '-')) output = a;
        else return 0;
        return 1;
    };
    if (!hm::loggen::ParseCommandLine(o, argc, argv, other, error)) {
        std::fprintf(stderr, "hollowmere-loggen: %s\n", error.c_str());
        Usage(stderr);
        return 2;
    }
    // Help is checked only after a successful parse, so a bad option still ends with status 2 even
    // when --help is given.
    if (help) {
        Usage(stdout);
        return 0;
    }
    // With no OUTPUT there is nothing to write, so this also ends with status 2, like a bad
    // option.
    if (output.empty()) {
        Usage(stderr);
        return 2;
    }
    hm::loggen::Stats st;
    // A failed write ends with status 1, which keeps it apart from the usage errors' 2.
    if (!hm::loggen::WriteLog(o, output, &st, &error)) {
        std::fprintf(stderr, "hollowmere-loggen: %s\n", error.c_str());
        return 1;
    }
    if (printStats) {
        // Printed to standard error so that the numbers never mix into the log when OUTPUT is "-".
        std::fprintf(stderr,
                     "bytes %llu, lines %llu, rounds %llu (%llu empty), kill lines %llu + %llu (layouts 1 + 2), "
                     "action lines %llu + %llu, damage %llu, chat %llu, joins %llu, quits %llu, "
                     "players seen %llu\n",
                     (unsigned long long)st.bytes, (unsigned long long)st.lines, (unsigned long long)st.rounds,
                     (unsigned long long)st.emptyRounds, (unsigned long long)st.killLines[0],
                     (unsigned long long)st.killLines[1], (unsigned long long)st.actionLines[0],
                     (unsigned long long)st.actionLines[1], (unsigned long long)st.damageLines,
                     (unsigned long long)st.chatLines, (unsigned long long)st.joinLines,
                     (unsigned long long)st.quitLines, (unsigned long long)st.playersSeen);
    }
    return 0;
}
