// Every name glibc's iconv lists and converts, against the bundled locale
// directory: it opens here, converts a short probe from UTF-8 as glibc does,
// and, for a single-byte codeset, decodes each of the 256 bytes as glibc
// does. The names that still differ are listed with their reason in
// data/glibc-name-differences.txt; a new difference fails, and so does a
// listed one that has gone.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "bundled_fixture.hpp"
#include "converters.hpp"

namespace corvid::bundled_test {
namespace {

std::string upperCased(std::string name) {
    for (char &c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

// The names `iconv -l` prints, each once, without glibc's trailing "//".
std::vector<std::string> glibcListedNames() {
    std::vector<std::string> names;
    FILE *pipe = ::popen("LC_ALL=C iconv -l", "r");
    if (pipe == nullptr) {
        return names;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, got);
    }
    ::pclose(pipe);
    std::set<std::string> seen;
    std::string name;
    auto flush = [&] {
        while (!name.empty() && name.back() == '/') {
            name.pop_back();
        }
        if (!name.empty() && seen.insert(name).second) {
            names.push_back(name);
        }
        name.clear();
    };
    for (const char c : text) {
        if (c == ',' || c == ' ' || c == '\n' || c == '\t') {
            flush();
        } else {
            name += c;
        }
    }
    flush();
    return names;
}

// NAME REASON... lines; "#" starts a comment line.
std::map<std::string, std::string> listedDifferences() {
    std::map<std::string, std::string> differences;
    std::ifstream file(CORVID_GLIBC_NAME_DIFFERENCES);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name, reason;
        if (!(fields >> name) || name[0] == '#') {
            continue;
        }
        std::getline(fields >> std::ws, reason);
        differences.emplace(upperCased(name), reason);
    }
    return differences;
}

// The bundled codeset each spelling names, for telling single-byte ones.
std::map<std::string, const ManifestCodeset *> codesetBySpelling() {
    std::map<std::string, const ManifestCodeset *> owners;
    for (const ManifestCodeset &codeset : bundledManifest().codesets) {
        for (const ManifestSpelling &spelling : codeset.spellings) {
            owners.emplace(spelling.name, &codeset);
        }
    }
    return owners;
}

std::string describe(const Step &step) {
    std::string hex;
    for (const unsigned char byte : step.output) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        hex += digits;
    }
    return std::string(stopName(step.stop)) + " after " + std::to_string(step.consumed) + " bytes, wrote " +
           (hex.empty() ? "nothing" : hex);
}

// Why the name does not behave here as in glibc; empty when it does.
std::string differenceOf(const std::string &name, const ManifestCodeset *codeset) {
    constexpr std::size_t room = 256;
    const std::vector<std::string> probes = {"Az09 !~\n", "\xC3\xA9\xE2\x82\xAC\xD0\x96 \xE4\xB8\xAD"};
    auto toGlibc = openGlibc(name, "UTF-8");
    auto fromGlibc = openGlibc("UTF-8", name);
    if (toGlibc) {
        auto toHere = openCorvid(name, "UTF-8");
        if (!toHere) {
            return "does not open from UTF-8";
        }
        for (const std::string &probe : probes) {
            const Step expected = toGlibc->convert(probe, room);
            const Step got = toHere->convert(probe, room);
            if (got != expected) {
                return "from UTF-8: " + describe(got) + ", glibc " + describe(expected);
            }
        }
    }
    if (fromGlibc) {
        auto fromHere = openCorvid("UTF-8", name);
        if (!fromHere) {
            return "does not open to UTF-8";
        }
        if (codeset != nullptr && !codeset->charmapFile.empty()) {
            for (int byte = 0; byte < 256; ++byte) {
                const std::string input(1, static_cast<char>(byte));
                const Step expected = fromGlibc->convert(input, room);
                const Step got = fromHere->convert(input, room);
                if (got != expected) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02X", byte);
                    return std::string("byte ") + hex + ": " + describe(got) + ", glibc " + describe(expected);
                }
            }
        }
    }
    return {};
}

// Under the sanitizers (the sanitize and thread presets) an open costs 25
// to 90 times more; there every 37th name is checked, and the plain build
// checks each one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t nameStride = 37;
#else
constexpr std::size_t nameStride = 1;
#endif

TEST(GlibcNames, EveryConvertibleNameOpensAndConvertsAsGlibcDoesButTheListedOnes) {
    ASSERT_TRUE(startedWithBundledLocpath());
    const std::vector<std::string> names = glibcListedNames();
    ASSERT_GT(names.size(), 100u) << "glibc's iconv -l lists next to nothing: is glibc's iconv installed?";
    const std::map<std::string, std::string> listed = listedDifferences();
    const auto owners = codesetBySpelling();
    std::vector<std::string> unlisted, stale;
    std::size_t convertible = 0, same = 0;
    for (std::size_t index = 0; index < names.size(); index += nameStride) {
        const std::string &name = names[index];
        if (!openGlibc(name, "UTF-8") && !openGlibc("UTF-8", name)) {
            continue;
        }
        ++convertible;
        const auto owner = owners.find(upperCased(name));
        const std::string difference = differenceOf(name, owner == owners.end() ? nullptr : owner->second);
        const bool isListed = listed.contains(upperCased(name));
        if (difference.empty()) {
            ++same;
            if (isListed) {
                stale.push_back(name);
            }
        } else if (!isListed) {
            unlisted.push_back(name + "  " + difference);
        }
    }
    std::printf("glibc names: %zu of %zu convertible names open and convert as glibc does (%.1f%%)\n", same,
                convertible, convertible == 0 ? 0.0 : 100.0 * static_cast<double>(same) / static_cast<double>(convertible));
    EXPECT_TRUE(unlisted.empty()) << unlisted.size() << " names differ from glibc and are not in "
                                  << CORVID_GLIBC_NAME_DIFFERENCES << ":" << firstLines(unlisted, 40);
    EXPECT_TRUE(stale.empty()) << stale.size() << " names of " << CORVID_GLIBC_NAME_DIFFERENCES
                               << " now behave as in glibc; take them off the list:" << firstLines(stale, 40);
}

} // namespace
} // namespace corvid::bundled_test
