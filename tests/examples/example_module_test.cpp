// The example module does what its comment promises, so module writers can
// start from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "corvid/iconv.h"
#include "support/child_process.hpp"
#include "support/locale_tree.hpp"

namespace corvid::test {
namespace {

TEST(ExampleModule, ConvertsAsciiToUpperCase) {
    LocaleTree tree;
    const auto folder = tree.directory(joinPath({"d", "iconv"}));
    std::filesystem::copy_file(CORVID_EXAMPLE_MODULE, folder / "ASCII_UPPER");
    expectChildPasses("ExampleModuleChild.ConvertsAsciiToUpperCase", (tree.root() / "d").string());
}

TEST(ExampleModuleChild, ConvertsAsciiToUpperCase) {
    CORVID_CHILD_ONLY();
    IconvHandle cd = iconvOpen("upper", "ascii");
    ASSERT_NE(cd, ICONV_INVALID_HANDLE) << iconvError();

    char input[] = "Hello, World \xC3\xA9";
    char output[13];
    char *in = input;
    char *out = output;
    std::uint32_t inLeft = sizeof input - 1;
    std::uint32_t outLeft = sizeof output;
    // Every ASCII byte converts; the first byte above 0x7F stops the call.
    EXPECT_EQ(iConv(cd, &in, &inLeft, &out, &outLeft), -1);
    EXPECT_EQ(iconvError(), ICONV_EILSEQ);
    EXPECT_EQ(std::string(output, sizeof output - outLeft), "HELLO, WORLD ");
    EXPECT_EQ(inLeft, 2u);
    EXPECT_EQ(iconvClose(cd), 0);
}

} // namespace
} // namespace corvid::test
