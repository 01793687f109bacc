// The UCS-2 bridge test module keeps the contract written in ucs2_bridge.c:
// its init's choice of direction and its exec's results, pointers and counts
// (called directly, with exactly sized buffers), and its installation into a
// locale tree (through the probe).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "discovery/converter_modules.hpp"
#include "support/bridge_module.hpp"
#include "support/locale_tree.hpp"
#include "support/probe_client.hpp"
#include "support/table_bytes.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace corvid::test {
namespace {

ConverterCore *bridgeCore() {
    // Loaded once, by whichever test asks first, and then shared: the tests work on the same core,
    // so its error field carries over from one to the next. A null result is kept too.
    static ConverterCore *core = [] {
        std::string path = ucs2BridgeModulePath().string();
        std::vector<char> buffer(path.begin(), path.end());
        // The first added zero ends the path; the other seven leave spare room behind it in the
        // buffer.
        buffer.resize(buffer.size() + 8, '\0');
        return findConverterModule(buffer.data(), callSecondLevelEntry);
    }();
    return core;
}

// Reads the module's own count of open descriptors. Neither lookup loads the module, so
// bridgeCore() must have loaded it before the number means anything.
long liveBridgeDescriptors() {
    using Counter = long (*)();
#if defined(_WIN32)
    HMODULE module = GetModuleHandleA(ucs2BridgeModulePath().string().c_str());
    auto counter = reinterpret_cast<Counter>(GetProcAddress(module, "ucs2BridgeLiveDescriptors"));
#else
    void *module = dlopen(ucs2BridgeModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto counter = module == nullptr ? nullptr : reinterpret_cast<Counter>(dlsym(module, "ucs2BridgeLiveDescriptors"));
#endif
    return counter == nullptr ? -1 : counter();
}

// Closes its descriptor at the end of the scope, also when a failed ASSERT returns early from the
// test. A null from a failed init is skipped.
struct Descriptor {
    explicit Descriptor(ConversionDescriptor *created) : cd(created) {}
    ~Descriptor() {
        if (cd != nullptr) {
            cd->header.close(cd);
        }
    }
    ConversionDescriptor *cd;
};

// One exec call: names and input, the room in output bytes, then the expected return value,
// descriptor error, unconsumed input bytes and output.
struct ExecCase {
    const char *name;
    const char *tocode;
    const char *fromcode;
    const char *inputHex;
    std::uint32_t space;
    std::int32_t result;
    std::int32_t error;
    std::uint32_t inLeft;
    const char *outputHex;
};

// inLeft counts from the first byte of the character that stopped the call. In AlphaOutputFull the
// room is 3: 41 takes two bytes, the one left cannot hold 42, so error 53 with 1 input byte left.
// In ToAlphaOddByteStays the pair 4100 gives 41, and the lone 42 stays with error 36.
const ExecCase execCases[] = {
    // ALPHA to UCS-2: Latin-1, byte 0xFF has no UCS-2 form.
    {"AlphaLatin1", "", "ALPHA", "41e9fe", 6, 0, 0, 0, "4100e900fe00"},
    {"AlphaFfIsIllegal", "", "alpha", "41ff42", 6, -1, 52, 2, "4100"},
    {"AlphaOutputFull", "", "ALPHA", "4142", 3, -1, 53, 1, "4100"},
    {"AlphaIllegalBeforeFull", "", "ALPHA", "ff", 0, -1, 52, 1, ""}, // unconvertible before full
    {"AlphaEmptyInput", "", "ALPHA", "", 0, 0, 0, 0, ""},
    // BETA to UCS-2: every byte is Latin-1.
    {"BetaEveryByte", "UCS-2", "Beta", "ff65", 4, 0, 0, 0, "ff006500"},
    // UCS-2 to ALPHA: up to U+00FE.
    {"ToAlphaUpToFe", "ALPHA", "", "4100fe00", 2, 0, 0, 0, "41fe"},
    {"ToAlphaFfIsIllegal", "ALPHA", "ucs-2", "4100ff00", 2, -1, 52, 2, "41"},
    {"ToAlphaAboveFfIsIllegal", "ALPHA", "", "41000001", 2, -1, 52, 2, "41"},
    {"ToAlphaOddByteStays", "ALPHA", "", "410042", 2, -1, 36, 1, "41"}, // odd trailing byte stays
    {"ToAlphaOutputFull", "ALPHA", "", "41004200", 1, -1, 53, 2, "41"},
    {"ToAlphaLoneByte", "ALPHA", "", "42", 1, -1, 36, 1, ""},
    // UCS-2 to BETA: ASCII, and U+00E9 as "e".
    {"ToBetaAsciiAndEAcute", "beta", "", "4100e9007f00", 3, 0, 0, 0, "41657f"},
    {"ToBetaOtherLatin1IsIllegal", "BETA", "", "4100e800", 2, -1, 52, 2, "41"},
    {"ToBetaC1IsIllegal", "BETA", "", "8000", 1, -1, 52, 2, ""},
};

void PrintTo(const ExecCase &c, std::ostream *os) { *os << c.name; }

class BridgeExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(BridgeExec, ConvertsWholeCharactersAndStopsWhereItSays) {
    const ExecCase &c = GetParam();
    ConverterCore *core = bridgeCore();
    ASSERT_NE(core, nullptr);
    Descriptor descriptor(core->header.init(core, c.tocode, c.fromcode));
    ASSERT_NE(descriptor.cd, nullptr);
    ASSERT_EQ(core->header.error, 0);

    // Exact sizes: the sanitizers see a read or write past either end.
    const std::string inputBytes = fromHex(c.inputHex);
    auto input = std::make_unique<char[]>(inputBytes.size() + 1);
    std::memcpy(input.get(), inputBytes.data(), inputBytes.size());
    auto output = std::make_unique<char[]>(c.space + 1);
    char *in = input.get();
    char *out = output.get();
    auto inLeft = static_cast<std::uint32_t>(inputBytes.size());
    std::uint32_t outLeft = c.space;
    // init leaves 0 here, so a value that exec never stores shows that exec writes the field
    // itself, on success too.
    descriptor.cd->header.error = -7;
    const std::int32_t result = descriptor.cd->header.exec(descriptor.cd, &in, &inLeft, &out, &outLeft);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(descriptor.cd->header.error, c.error);
    EXPECT_EQ(inLeft, c.inLeft);
    // The pointer must have moved by just the bytes that the count says were consumed; the output
    // side is checked the same way below.
    EXPECT_EQ(in, input.get() + (inputBytes.size() - inLeft));
    const auto written = static_cast<std::size_t>(out - output.get());
    EXPECT_EQ(outLeft, c.space - written);
    EXPECT_EQ(toHex(std::string_view(output.get(), written)), c.outputHex);
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgeExec, ::testing::ValuesIn(execCases),
                         [](const ::testing::TestParamInfo<ExecCase> &c) { return std::string(c.param.name); });

TEST(BridgeInit, RefusesEveryOtherPairWithEinval) {
    ConverterCore *core = bridgeCore();
    ASSERT_NE(core, nullptr);
    // Two UCS-2 sides, two codesets, unknown names and near misses. "ALPHA@x" and "ALPHAX" run on
    // past ALPHA and "ALPH" stops short of it, so the comparison must reach the end of both names
    // to refuse them.
    const char *const refused[][2] = {{"", ""},      {"UCS-2", ""},   {"ALPHA", "BETA"}, {"GAMMA", ""},
                                      {"", "GAMMA"}, {"ALPHA@x", ""}, {"", "ALPHAX"},    {"ALPH", ""}};
    for (const auto &pair : refused) {
        // Cleared each time, so that 36 proves this call stored it and not an earlier pair.
        core->header.error = 0;
        EXPECT_EQ(core->header.init(core, pair[0], pair[1]), nullptr) << pair[0] << " <- " << pair[1];
        EXPECT_EQ(core->header.error, 36);
    }
}

TEST(BridgeInit, NullInbufChangesNothingAndCloseReleases) {
    ConverterCore *core = bridgeCore();
    ASSERT_NE(core, nullptr);
    // The count covers the whole process, so the test compares with a starting value rather than
    // with 0.
    const long liveBefore = liveBridgeDescriptors();
    ConversionDescriptor *cd = core->header.init(core, "BETA", "");
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(liveBridgeDescriptors(), liveBefore + 1);
    char buffer[2] = {};
    char *out = buffer;
    std::uint32_t inLeft = 5;
    std::uint32_t outLeft = 2;
    EXPECT_EQ(cd->header.exec(cd, nullptr, &inLeft, &out, &outLeft), 0);
    EXPECT_EQ(inLeft, 5u);
    EXPECT_EQ(outLeft, 2u);
    EXPECT_EQ(out, buffer);
    EXPECT_EQ(cd->header.close(cd), 0);
    EXPECT_EQ(liveBridgeDescriptors(), liveBefore);
}

// Both ways of installing the bridge serve the four conversions through iconvOpen.
class BridgeInstall : public ::testing::TestWithParam<BridgeNames> {};

TEST_P(BridgeInstall, ServesAllFourConversions) {
    LocaleTree tree;
    const auto directory = tree.directory("d");
    installUcs2Bridge(directory, GetParam());
    // open names the target first. Input and room are picked so that both ALPHA conversions stop
    // at ff, while both BETA conversions use up input and room exactly.
    const ProbeRun run = runProbe({"open", "UCS-2", "ALPHA", "conv", "41ff", "4", "close",
                                   "open", "UCS-2", "BETA", "conv", "ff", "2", "close",
                                   "open", "ALPHA", "UCS-2", "conv", "4100ff00", "2", "close",
                                   "open", "BETA", "UCS-2", "conv", "e9004100", "2", "close"},
                                  directory.string());
    ASSERT_EQ(run.exitCode, 0);
    // A conv line holds result, error, input left, room left and output. For 41ff with room 4, 41
    // becomes 4100 and ff stops the call: 1 byte left, 2 bytes of room. The 52 beside a result of
    // 0 is left over from that first failure, since a success does not clear it.
    const std::vector<std::string> expected = {
        "open ok", "conv -1 52 1 2 4100", "close 0 52",
        "open ok", "conv 0 52 0 0 ff00",  "close 0 52",
        "open ok", "conv -1 52 2 1 41",   "close 0 52",
        "open ok", "conv 0 52 0 0 6541",  "close 0 52",
    };
    EXPECT_EQ(run.lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Names, BridgeInstall,
                         ::testing::Values(BridgeNames::aliasList, BridgeNames::conversionNames),
                         [](const ::testing::TestParamInfo<BridgeNames> &names) {
                             return std::string(names.param == BridgeNames::aliasList ? "AliasList"
                                                                                      : "ConversionNames");
                         });

} // namespace
} // namespace corvid::test
