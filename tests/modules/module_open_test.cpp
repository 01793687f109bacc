// Converter modules through iconvOpen, each case in a probe process with a
// LOCPATH of its own: the entry protocols and refusals as the open sees
// them, the order of the four sources, failing inits, the modifier rule, the
// names an init receives, and modules staying loaded.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "modules/test_modules.hpp"
#include "support/bridge_module.hpp"
#include "support/locale_tree.hpp"
#include "support/probe_client.hpp"
#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

// Table outputs for the input "ab" (6162): the identity and the upper-casing map.
constexpr const char *identityOutput = "6162";
constexpr const char *upperCasedOutput = "4142";

// Only the map is set; the other fields keep the defaults of TableSpec.
std::string tableFile(const std::array<std::uint8_t, 256> &map) {
    TableSpec fields;
    fields.map = map;
    return tableBytes(fields);
}

// The probe's line for a conversion that consumed all input and filled the
// output exactly.
std::string convLine(const std::string &outputHex) { return "conv 0 0 0 0 " + outputHex; }

// Opens tocode <- fromcode and converts "ab" into `space` bytes of room.
ProbeRun openAndConvert(const std::string &tocode, const std::string &fromcode, const std::string &locpath,
                        std::size_t space) {
    // The probe runs these commands in order within one process. The room given must equal the
    // output length, since convLine expects nothing left over on either side.
    return runProbe({"open", tocode, fromcode, "conv", "6162", std::to_string(space), "close"}, locpath);
}

// All three lines are compared, so a failing close or a surplus line is noticed too. The ASSERT
// leaves only this helper, not the calling test.
void expectConversion(const ProbeRun &run, const std::string &outputHex) {
    ASSERT_EQ(run.exitCode, 0);
    const std::vector<std::string> expected = {"open ok", convLine(outputHex), "close 0 0"};
    EXPECT_EQ(run.lines, expected);
}

// Only the first line is compared, because callers that go through openAndConvert also send conv
// and close after the failed open.
void expectOpenFailure(const ProbeRun &run, int errorNumber) {
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.front(), "open fail " + std::to_string(errorNumber));
}

// ---- Entry protocols and refusals, as the open sees them --------------------------

struct FixtureCase {
    const char *fixture; // a test_module variant, or a special fixture below
    bool moduleAnswers;  // else the table of the same name in the same directory does
};

// The tests compare this constant by pointer, not by text, so a case must use the constant itself
// and not an equal literal.
constexpr const char *missingFile = "(missing)";
constexpr const char *notALibrary = "(text file)";

const FixtureCase fixtureCases[] = {
    {"direct_core", true},
    {"second_level", true},
    {"direct_kind11", true},
    {"second_level_kind11", false},
    {"second_level_wrong_magic", false},
    {"second_level_null", false},
    {"instantiate_null", false},
    {"no_instantiate", false},
    {missingFile, false},
    {notALibrary, false},
    // A failing init lets the same directory's table serve.
    {"init_minus_one", false},
    {"init_null", false},
    {"init_missing", false},
};

// GoogleTest finds this by argument lookup and prints the fixture name for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const FixtureCase &c, std::ostream *os) { *os << c.fixture; }

class ModuleFixture : public ::testing::TestWithParam<FixtureCase> {};

// Module and table compete for the same pair in the same directory, and their outputs differ: a
// module writes a record that names its fixture, while the table turns 6162 into 4142. The output
// alone therefore tells which of them answered.
TEST_P(ModuleFixture, ModuleOrTheTableOfTheSameNameAnswers) {
    const FixtureCase &c = GetParam();
    LocaleTree tree;
    const auto directory = tree.directory("d");
    // Nothing is installed for missingFile, so that case falls through both branches.
    if (c.fixture == notALibrary) {
        tree.write(joinPath({"d", "iconv", "ABC_XYZ"}), "blah");
    } else if (c.fixture != missingFile) {
        installTestModule(directory, c.fixture, "ABC_XYZ");
    }
    // The table is written in every case, so a refused module shows up as a conversion by the
    // table and not as a failed open.
    tree.write(joinPath({"d", "iconvTab", "ABC_XYZ"}), tableFile(upperCasingMap()));

    // Two hex digits stand for one byte, so half the length of the record is the room needed. For
    // second_level the record is second_level|xyz|abc, which takes 20 bytes or 40 digits. The
    // table maps byte to byte and needs 2 for "ab".
    const std::string record = recordHex(c.fixture, "xyz", "abc");
    const ProbeRun run = openAndConvert("xyz", "abc", directory.string(), c.moduleAnswers ? record.size() / 2 : 2);
    expectConversion(run, c.moduleAnswers ? record : upperCasedOutput);
}

// Test names may hold only letters, digits and underscores, so names such as "(missing)" cannot be
// used unchanged.
INSTANTIATE_TEST_SUITE_P(Fixtures, ModuleFixture, ::testing::ValuesIn(fixtureCases),
                         [](const ::testing::TestParamInfo<FixtureCase> &c) { return testNameOf(c.param.fixture); });

TEST(ModuleOpen, ModuleFoundOnlyWithTheSuffix) {
    LocaleTree tree;
    const auto directory = tree.directory("d");
    // No file exists under the bare name ABC_XYZ and there is no table, so the open can succeed
    // only through the name with the suffix.
    installTestModule(directory, "second_level", "ABC_XYZ" + std::string(moduleSuffix()));
    const std::string record = recordHex("second_level", "xyz", "abc");
    expectConversion(openAndConvert("xyz", "abc", directory.string(), record.size() / 2), record);
}

// ---- The order of the four sources ------------------------------------------------------

struct Sources {
    // The flags stand in the order in which the search tries the sources, so the initializers
    // below read from the first choice to the last.
    bool moduleByName;
    bool moduleByAlias;
    bool tableByName;
    bool tableByAlias;
};

// Module by name: direct_core. Module by alias: second_level. Table by name:
// the identity. Table by alias: upper-casing.
void installSources(const LocaleTree &tree, std::string_view folder, const Sources &sources) {
    const auto directory = tree.directory(folder);
    if (sources.moduleByName) {
        installTestModule(directory, "direct_core", "ABC_XYZ");
    }
    if (sources.moduleByAlias) {
        installTestModule(directory, "second_level", "aliased");
        // This list leads from the conversion name to the module file "aliased". Tables have a
        // list of their own under iconvTab, so the two kinds of alias can be switched on
        // separately.
        tree.write(joinPath({folder, "iconv", "iconv.lst"}), "ABC_XYZ aliased\n");
    }
    if (sources.tableByName) {
        tree.write(joinPath({folder, "iconvTab", "ABC_XYZ"}), tableFile(identityMap()));
    }
    if (sources.tableByAlias) {
        tree.write(joinPath({folder, "iconvTab", "tabled"}), tableFile(upperCasingMap()));
        // The table is stored as "tabled", so it is reached only through this line and never by
        // the conversion name.
        tree.write(joinPath({folder, "iconvTab", "iconv.lst"}), "ABC_XYZ tabled\n");
    }
}

struct OrderCase {
    const char *name;
    Sources sources;
    std::string expectedOutput;
};

// The first four cases remove the sources one at a time from the front, so each source in turn
// becomes the best one left. The last case leaves a gap in the middle and shows that a module by
// name still precedes a table found by alias.
const OrderCase orderCases[] = {
    {"AllFour", {true, true, true, true}, recordHex("direct_core", "xyz", "abc")},
    {"NoModuleByName", {false, true, true, true}, recordHex("second_level", "xyz", "abc")},
    {"TablesOnly", {false, false, true, true}, identityOutput},
    {"TableAliasOnly", {false, false, false, true}, upperCasedOutput},
    {"ModuleByNameAndTableAlias", {true, false, false, true}, recordHex("direct_core", "xyz", "abc")},
};

void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class SourceOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SourceOrder, FirstSourceThatYieldsADescriptorWins) {
    const OrderCase &c = GetParam();
    LocaleTree tree;
    installSources(tree, "d", c.sources);
    // The room follows from the expected output: 4142 gives 2 bytes, a module's record its own
    // length. If another source answered with output of a different length, the conversion line
    // would differ as well.
    const ProbeRun run = openAndConvert("xyz", "abc", (tree.root() / "d").string(), c.expectedOutput.size() / 2);
    expectConversion(run, c.expectedOutput);
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceOrder, ::testing::ValuesIn(orderCases),
                         [](const ::testing::TestParamInfo<OrderCase> &c) { return std::string(c.param.name); });

// The first directory holds just the source tried last, a table by alias, and the second holds all
// four. The result 4142 shows that the search finishes one directory with all its sources before
// it enters the next; an order by source kind would have picked the module direct_core.
TEST(ModuleOpen, EarlierDirectoryWinsOverAnEarlierSourceKind) {
    LocaleTree tree;
    installSources(tree, "first", {false, false, false, true});
    installSources(tree, "second", {true, true, true, true});
    // Directories in LOCPATH are separated by semicolons here, and their order is the search
    // order.
    const std::string locpath = (tree.root() / "first").string() + ";" + (tree.root() / "second").string();
    expectConversion(openAndConvert("xyz", "abc", locpath, 2), upperCasedOutput);
}

TEST(ModuleOpen, NothingAnywhereFailsWithEinval) {
    LocaleTree tree;
    // The directory holds neither modules nor tables for the pair, so the search runs to its end
    // without a stop of another kind.
    expectOpenFailure(openAndConvert("xyz", "abc", tree.directory("d").string(), 2), 36);
}

// ---- Failing inits ---------------------------------------------------------------------------

class FailingInit : public ::testing::TestWithParam<const char *> {};

// The test opens the same pair twice in the same directory. The first open proves that the chain
// works, so the failure of the second can only come from the module added in between.
TEST_P(FailingInit, AloneGivesEinvalAndNoChainThroughUcs2) {
    LocaleTree tree;
    const auto directory = tree.directory("d");
    // The bridge would let the chain through UCS-2 convert BETA <- ALPHA...
    installUcs2Bridge(directory, BridgeNames::conversionNames);
    // The bytes 41 e9 come out as 41 65. The second byte changes, so this is a real conversion and
    // not a plain copy.
    const ProbeRun chained = runProbe({"open", "BETA", "ALPHA", "conv", "41e9", "2", "close"}, directory.string());
    ASSERT_EQ(chained.exitCode, 0);
    ASSERT_EQ(chained.lines, (std::vector<std::string>{"open ok", "conv 0 0 0 0 4165", "close 0 0"}));
    // ...but a module for the pair whose init fails rules the chain out.
    installTestModule(directory, GetParam(), "ALPHA_BETA");
    // The failing init has no table to fall back on here, and the open must not return to the
    // chain that worked a moment ago.
    expectOpenFailure(runProbe({"open", "BETA", "ALPHA"}, directory.string()), 36);
}

TEST_P(FailingInit, ErrorNumberIsWhereTheSearchEnded) {
    // The failing init stores 52 in its core; the open reports the stop
    // that ended the search: here the length rule in the next directory.
    LocaleTree tree;
    const auto directory = tree.directory("d");
    installTestModule(directory, GetParam(), "ABC_XYZ");
    // The slash and 250 letters make a directory name of 251 characters. It stands second in
    // LOCPATH, so the search reaches it only after the init in the first directory has failed.
    const std::string tooLong = "/" + std::string(250, 'x');
    // The result 86 tells the cases apart: 52 would be the number stored by the init, and 36 is
    // what a failing init alone leads to in the test above.
    expectOpenFailure(runProbe({"open", "xyz", "abc"}, directory.string() + ";" + tooLong), 86);
}

// A failing init is no final answer: the module of the same name in the second directory still
// serves the open. A refused modifier behaves differently, see RefusedModifierEndsTheSearch.
TEST_P(FailingInit, SearchGoesOnToTheNextDirectory) {
    LocaleTree tree;
    installTestModule(tree.directory("first"), GetParam(), "ABC_XYZ");
    installTestModule(tree.directory("second"), "second_level", "ABC_XYZ");
    const std::string locpath = (tree.root() / "first").string() + ";" + (tree.root() / "second").string();
    const std::string record = recordHex("second_level", "xyz", "abc");
    expectConversion(openAndConvert("xyz", "abc", locpath, record.size() / 2), record);
}

INSTANTIATE_TEST_SUITE_P(Variants, FailingInit, ::testing::Values("init_minus_one", "init_null", "init_missing"),
                         [](const ::testing::TestParamInfo<const char *> &c) {
                             // The copy into a string makes the comparisons below compare text; on
                             // the bare pointers they would compare addresses.
                             const std::string variant = c.param;
                             return variant == "init_null"      ? std::string("ReturnsNull")
                                    : variant == "init_missing" ? std::string("HasNoInit")
                                                                : std::string("ReturnsMinusOne");
                         });

// ---- The modifier rule ---------------------------------------------------------------------------

struct ModifierCase {
    const char *variant;
    const char *tocode;
    // True when init is expected to run and the module's record comes back, false when the open
    // must fail.
    bool called;
};

// Read as hex, the fixture names place the versions around a limit. 40000001 and 40000000 differ
// in the lowest bit alone, and only the first takes a modifier. 3fffffff has that bit set too and
// is still refused, so the bit by itself is not enough. An empty modifier, as in "xyz@", counts as
// a modifier.
const ModifierCase modifierCases[] = {
    {"version_40000001", "xyz@", true},
    {"version_40000001", "xyz@m", true},
    {"version_40000000", "xyz@", false},
    {"version_40000000", "xyz@m", false},
    {"version_3fffffff", "xyz@", false},
    // Without a modifier, no version is tested.
    {"version_40000000", "xyz", true},
    {"version_3fffffff", "xyz", true},
};

void PrintTo(const ModifierCase &c, std::ostream *os) { *os << c.variant << " " << c.tocode; }

class ModifierRule : public ::testing::TestWithParam<ModifierCase> {};

TEST_P(ModifierRule, OnlyAVersionWithTheFlagTakesAModifier) {
    const ModifierCase &c = GetParam();
    LocaleTree tree;
    const auto directory = tree.directory("d");
    // The module is installed without any modifier in its name, so xyz@m and xyz must both lead to
    // ABC_XYZ.
    installTestModule(directory, c.variant, "ABC_XYZ");
    // The record is built from tocode with its modifier, so a passing case also shows that init
    // receives the modifier unchanged.
    const std::string record = recordHex(c.variant, c.tocode, "abc");
    const ProbeRun run = openAndConvert(c.tocode, "abc", directory.string(), record.size() / 2);
    if (c.called) {
        expectConversion(run, record);
    } else {
        // There is no table and no second directory here, so a refusal must surface as a failed
        // open.
        expectOpenFailure(run, 36);
    }
}

// Without a name generator GoogleTest numbers the cases, since "@" may not occur in a test name;
// PrintTo supplies the readable form.
INSTANTIATE_TEST_SUITE_P(Cases, ModifierRule, ::testing::ValuesIn(modifierCases));

// The module in the second directory would accept xyz@m, yet the open fails. The refusal in the
// first directory thus stops the whole search, where a failing init would let it go on.
TEST(ModuleOpen, RefusedModifierEndsTheSearch) {
    LocaleTree tree;
    installTestModule(tree.directory("first"), "version_40000000", "ABC_XYZ");
    installTestModule(tree.directory("second"), "version_40000001", "ABC_XYZ");
    const std::string locpath = (tree.root() / "first").string() + ";" + (tree.root() / "second").string();
    expectOpenFailure(runProbe({"open", "xyz@m", "abc"}, locpath), 36);
}

// ---- Names for init ------------------------------------------------------------------------------

struct NamesCase {
    const char *tocode;
    const char *fromcode;
    const char *moduleName; // the conversion name the open looks for
    const char *ucsAliases; // content of uconvTab/ucs.als; null: no file
    // The two names that init is expected to receive; they can differ from the names given to the
    // open.
    const char *initTo;
    const char *initFrom;
};

// The module name is always source, underscore, target, both upper-cased and without modifier.
// What init receives is derived separately: a side recognized as UCS-2 loses its name but keeps
// its modifier, so UCS-2@m arrives as @m, while other names arrive as they were given. The last
// case lacks the alias file, so UNICODE is an ordinary name there and also stays in the module
// name.
const NamesCase namesCases[] = {
    {"xyz@m", "abc", "ABC_XYZ", nullptr, "xyz@m", "abc"},
    {"xyz@", "abc", "ABC_XYZ", nullptr, "xyz@", "abc"},
    {"xyz", "UCS-2", "UCS-2_XYZ", nullptr, "xyz", ""},
    {"UCS-2@m", "abc", "ABC_UCS-2", nullptr, "@m", "abc"},
    {"UCS-2", "abc", "ABC_UCS-2", nullptr, "", "abc"},
    {"UCS-2@", "abc", "ABC_UCS-2", nullptr, "@", "abc"},
    // The target is tested once upper-cased, the source as given.
    {"ucs-2@m", "abc", "ABC_UCS-2", nullptr, "@m", "abc"},
    {"xyz", "ucs-2", "UCS-2_XYZ", nullptr, "xyz", "ucs-2"},
    {"xyz", "ucs-2", "UCS-2_XYZ", "ucs-2\n", "xyz", ""},
    // Aliases of UCS-2 from ucs.als.
    {"xyz", "UNICODE", "UCS-2_XYZ", "UNICODE\n", "xyz", ""},
    {"UNICODE@m", "abc", "ABC_UCS-2", "UNICODE\n", "@m", "abc"},
    {"unicode", "abc", "ABC_UCS-2", "UNICODE\n", "", "abc"},
    {"xyz", "UNICODE", "UNICODE_XYZ", nullptr, "xyz", "UNICODE"},
};

void PrintTo(const NamesCase &c, std::ostream *os) {
    *os << c.tocode << " <- " << c.fromcode << (c.ucsAliases != nullptr ? " with ucs.als" : "");
}

class NamesForInit : public ::testing::TestWithParam<NamesCase> {};

TEST_P(NamesForInit, InitReceivesTheNamesTheOpenDerives) {
    const NamesCase &c = GetParam();
    LocaleTree tree;
    const auto directory = tree.directory("d");
    // This fixture is one that takes modifiers. With a version that refuses them, the cases with
    // "@" would fail at the open before any name could be observed.
    installTestModule(directory, "version_40000001", c.moduleName);
    if (c.ucsAliases != nullptr) {
        tree.write(joinPath({"d", "uconvTab", "ucs.als"}), c.ucsAliases);
    }
    // The module writes the names its init received into the output, which makes them visible from
    // outside the probe process.
    const std::string record = recordHex("version_40000001", c.initTo, c.initFrom);
    expectConversion(openAndConvert(c.tocode, c.fromcode, directory.string(), record.size() / 2), record);
}

INSTANTIATE_TEST_SUITE_P(Cases, NamesForInit, ::testing::ValuesIn(namesCases));

// ---- Modules stay loaded ---------------------------------------------------------------------------

TEST(ModuleOpen, SameModuleServesTwoOpensAndStaysLoaded) {
    LocaleTree tree;
    const auto directory = tree.directory("d");
    const std::string module = installTestModule(directory, "second_level", "ABC_XYZ").string();
    const std::string record = recordHex("second_level", "xyz", "abc");
    const std::string space = std::to_string(record.size() / 2);
    // All commands go to one probe process, because whether a module is loaded is a property of
    // the process. The state is asked before the first open and again after each close.
    const ProbeRun run = runProbe({"module", module, "open", "xyz", "abc", "conv", "6162", space, "close", "module",
                                   module, "open", "xyz", "abc", "conv", "6162", space, "close", "module", module},
                                  directory.string());
    ASSERT_EQ(run.exitCode, 0);
    // The module is absent at first and still loaded after each close. The number behind "loaded"
    // grows by one per open, from 1 to 2, so the second open calls the entry of the loaded module
    // again.
    const std::vector<std::string> expected = {
        "module absent",    "open ok", convLine(record), "close 0 0",
        "module loaded 1", "open ok", convLine(record), "close 0 0",
        "module loaded 2",
    };
    EXPECT_EQ(run.lines, expected);
}

TEST(ModuleOpen, RefusedModulesStayLoaded) {
    LocaleTree tree;
    const auto directory = tree.directory("d");
    // Both modules serve the same pair, one by name and one by alias, so a single open tries and
    // refuses them both.
    const std::string noEntry = installTestModule(directory, "no_instantiate", "ABC_XYZ").string();
    const std::string nullEntry = installTestModule(directory, "instantiate_null", "aliased").string();
    tree.write(joinPath({"d", "iconv", "iconv.lst"}), "ABC_XYZ aliased\n");
    const ProbeRun run = runProbe({"open", "xyz", "abc", "open", "xyz", "abc", "module", noEntry, "module", nullEntry},
                                  directory.string());
    ASSERT_EQ(run.exitCode, 0);
    // Both opens fail, yet both modules remain loaded. The first has no entry to call and stays at
    // 0; the second was called once per open and gave null each time, hence 2.
    const std::vector<std::string> expected = {"open fail 36", "open fail 36", "module loaded 0", "module loaded 2"};
    EXPECT_EQ(run.lines, expected);
}

} // namespace
} // namespace corvid::test
