// Prints how long large alias lists take to load and search. Not a test:
// run it by hand, e.g. `alias_list_benchmark 100` for a list of about 100 MB;
// `alias_list_benchmark 100 in-place` also times the in-place fallback sort.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/alias_list.hpp"
#include "platform/fault_injection.hpp"
#include "support/locale_tree.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Clock is the steady clock, so an adjustment of the system time during a run cannot distort the
// result.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both length bounds are inclusive, and `shortest` must not exceed `longest`.
std::string randomToken(std::mt19937 &generator, std::size_t shortest, std::size_t longest) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    std::uniform_int_distribution<std::size_t> length(shortest, longest);
    // The alphabet has 38 characters and sizeof counts the terminating zero as well, giving 39;
    // subtracting 2 makes 37 the last index, so the zero is never picked.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string token(length(generator), ' ');
    for (char &byte : token) {
        byte = alphabet[pick(generator)];
    }
    return token;
}

} // namespace

// Builds one random list in memory, writes it to a temporary tree, and times loading it, looking
// up names from it, and building it again straight from memory. The last build, with the in-place
// sort, runs only on request. Each list is freed before the next is built, so two never exist at
// once.
int main(int argc, char **argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 100.0;
    const bool timeInPlaceSort = argc > 2 && std::string_view(argv[2]) == "in-place";
    const auto targetBytes = static_cast<std::size_t>(megabytes * 1024 * 1024);

    // The fixed seed makes repeated runs with the same size work on the same list.
    std::mt19937 generator(7);
    std::string text;
    // A line has at most 24 + 1 + 16 + 2 = 43 bytes and is added only while the text is below the
    // target, so the overshoot is at most 42 bytes and the text never reallocates.
    text.reserve(targetBytes + 64);
    std::vector<std::string> someNames;
    while (text.size() < targetBytes) {
        std::string name = randomToken(generator, 8, 24);
        text += name + ' ' + randomToken(generator, 4, 16) + "\r\n";
        if (someNames.size() < 100000) {
            // The name is moved away only after its line has been added to the text.
            someNames.push_back(std::move(name));
        }
    }
    corvid::test::LocaleTree tree;
    tree.write("iconv/iconv.lst", text);
    const std::string directory = tree.rootText();
    const std::string relative = std::string(1, corvid::test::separator) + "iconv" + corvid::test::separator + "iconv.lst";

    auto start = Clock::now();
    corvid::AliasList *list = nullptr;
    if (corvid::loadAliasList(directory.c_str(), static_cast<std::uint32_t>(directory.size()), relative.c_str(),
                              &list) != corvid::aliasLoaded) {
        std::fprintf(stderr, "the list did not load\n");
        return 1;
    }
    const double loadSeconds = secondsSince(start);
    std::printf("list: %.1f MB, %u entries of %u bytes (block %.1f MB)\n", static_cast<double>(text.size()) / 1048576,
                list->recordCount, list->entrySize, list->blockSize / 1048576.0);
    std::printf("loadAliasList: %.3f s\n", loadSeconds);

    start = Clock::now();
    std::size_t found = 0;
    for (const std::string &name : someNames) {
        const char *value = nullptr;
        found += corvid::lookupAlias(name.c_str(), &value, list) == corvid::aliasFound ? 1 : 0;
    }
    const double lookupSeconds = secondsSince(start);
    std::printf("lookupAlias: %zu of %zu found, %.2f us each\n", found, someNames.size(),
                lookupSeconds * 1e6 / static_cast<double>(someNames.size()));
    corvid::freeAliasList(&list);

    // Reuses the text still in memory, so this timing leaves out the file access that
    // loadAliasList includes.
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    start = Clock::now();
    corvid::AliasList *built = corvid::buildAliasList(bytes, text.size());
    std::printf("buildAliasList from memory: %.3f s\n", secondsSince(start));
    corvid::freeAliasList(&built);

    if (timeInPlaceSort) {
        // The block is allocation 0 of the build, the sort's scratch allocation 1.
        corvid::platform::faults::failAllocationAfter(1);
        start = Clock::now();
        built = corvid::buildAliasList(bytes, text.size());
        // The time is taken before the fault is disarmed and the list freed, so neither counts
        // towards the sort.
        const double seconds = secondsSince(start);
        corvid::platform::faults::failAllocationAfter(-1);
        corvid::freeAliasList(&built);
        std::printf("buildAliasList with the in-place heap sort: %.3f s\n", seconds);
    }
    return 0;
}
