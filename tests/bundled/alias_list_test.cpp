// The generated alias lists: every key they hold is one that an open
// builds, and leads to the converter the canonical names reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bundled_fixture.hpp"
#include "discovery/alias_entry_reader.hpp"
#include "discovery/alias_list.hpp"
#include "platform/fault_injection.hpp"
#include "conversion_trace.hpp"
#include "references.hpp"
#include "sanitizer_rows.hpp"

namespace corvid::bundled_test {
namespace {

std::string allBytes() {
    std::string text;
    for (int byte = 0; byte < 256; ++byte) {
        text += static_cast<char>(byte);
    }
    return text;
}

std::string lowerCased(std::string name) {
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

std::vector<std::string> tableSpellings(const ManifestCodeset &codeset) {
    std::vector<std::string> names;
    for (const ManifestSpelling &spelling : codeset.spellings) {
        if (spelling.inTableList) {
            names.push_back(spelling.name);
        }
    }
    return names;
}

class TableAliasList : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(startedWithBundledLocpath()); }
};

// Every pairing of the table spellings opens the table of the canonical
// pair, written as the list holds it and in lower case.
TEST_P(TableAliasList, EverySpellingPairOpensTheCanonicalTable) {
    const Manifest &manifest = bundledManifest();
    const ManifestCodeset &source = manifest.codeset(GetParam());
    const std::string text = allBytes();
    std::vector<std::string> failures;
    std::size_t opened = 0;
    for (const ManifestTable &table : manifest.tables) {
        if (table.source != source.canonical) {
            continue;
        }
        const ManifestCodeset &target = manifest.codeset(table.target);
        const auto canonical = openCorvid(table.target, table.source);
        ASSERT_NE(canonical, nullptr);
        const Trace expected = traceText(*canonical, text, 1);
        for (const std::string &from : tableSpellings(source)) {
            for (const std::string &to : tableSpellings(target)) {
                for (const auto &[toName, fromName] : {std::pair{to, from}, std::pair{lowerCased(to), lowerCased(from)}}) {
                    int error = 0;
                    const auto converter = openCorvid(toName, fromName, &error);
                    ++opened;
                    if (!converter) {
                        failures.push_back("iconvOpen(" + toName + ", " + fromName + "): error " + std::to_string(error));
                    } else if (!(traceText(*converter, text, 1) == expected)) {
                        failures.push_back(fromName + " -> " + toName + " converts unlike " + table.fileName);
                    }
                }
            }
        }
    }
    EXPECT_TRUE(failures.empty()) << firstLines(failures);
    EXPECT_GT(opened, 0u);
}

std::vector<std::string> tableSources() {
    std::vector<std::string> names;
    for (const ManifestCodeset &codeset : bundledManifest().codesets) {
        if (codeset.tables) {
            names.push_back(codeset.canonical);
        }
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Bundled, TableAliasList, ::testing::ValuesIn(rowsForThisBuild(tableSources())),
                         [](const ::testing::TestParamInfo<std::string> &row) { return testName(row.param); });

class ModuleAliasList : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { ASSERT_TRUE(startedWithBundledLocpath()); }
};

// Every spelling of the codeset, with every name of UCS-2, in both
// directions and in upper and lower case, opens the module, which then
// converts as it does under the canonical names.
TEST_P(ModuleAliasList, EverySpellingWithEveryUcs2NameOpensTheModule) {
    const Manifest &manifest = bundledManifest();
    const ManifestCodeset &codeset = manifest.codeset(GetParam());
    const bool utf8 = codeset.charmapFile.empty();
    const std::string sample = utf8 ? std::string("a\xC3\xA9") : allBytes();
    const auto canonicalDecode = openCorvid("UCS-2", codeset.canonical);
    const auto canonicalEncode = openCorvid(codeset.canonical, "UCS-2");
    ASSERT_TRUE(canonicalDecode && canonicalEncode);
    const Trace decoded = traceText(*canonicalDecode, sample, 1);
    const Trace encoded = traceText(*canonicalEncode, decoded.output, 2);
    std::vector<std::string> failures;
    for (const ManifestSpelling &spelling : codeset.spellings) {
        for (const std::string &ucs2 : manifest.ucs2Names) {
            for (const std::string &name : {spelling.name, lowerCased(spelling.name)}) {
                int error = 0;
                const auto decode = openCorvid(ucs2, name, &error);
                if (!decode) {
                    failures.push_back("iconvOpen(" + ucs2 + ", " + name + "): error " + std::to_string(error));
                } else if (!(traceText(*decode, sample, 1) == decoded)) {
                    failures.push_back(name + " -> " + ucs2 + " converts unlike " + codeset.canonical);
                }
                const auto encode = openCorvid(name, ucs2, &error);
                if (!encode) {
                    failures.push_back("iconvOpen(" + name + ", " + ucs2 + "): error " + std::to_string(error));
                } else if (!(traceText(*encode, decoded.output, 2) == encoded)) {
                    failures.push_back(ucs2 + " -> " + name + " converts unlike " + codeset.canonical);
                }
            }
        }
    }
    EXPECT_TRUE(failures.empty()) << firstLines(failures);
}

std::vector<std::string> allCodesets() {
    std::vector<std::string> names;
    for (const ManifestCodeset &codeset : bundledManifest().codesets) {
        names.push_back(codeset.canonical);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Bundled, ModuleAliasList, ::testing::ValuesIn(rowsForThisBuild(allCodesets())),
                         [](const ::testing::TestParamInfo<std::string> &row) { return testName(row.param); });

// Both lists are written in the order an open searches them, each key once:
// no open then sorts them, and no key leaves the halving to choose its value.
TEST(BundledAliasLists, AreWrittenInByteOrderOfTheirKeysEachKeyOnce) {
    for (const char *relative : {"/iconvTab/iconv.lst", "/iconv/iconv.lst"}) {
        SCOPED_TRACE(relative);
        const std::string directory = bundledLocaleDirectory();
        std::ifstream file(std::filesystem::path(directory + relative), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::vector<std::string> keys;
        alias_text::forEachEntry(reinterpret_cast<const unsigned char *>(text.data()), text.size(),
                                 [&](const alias_text::Token &name, const alias_text::Token &) {
                                     keys.emplace_back(reinterpret_cast<const char *>(name.start), name.length);
                                 });
        EXPECT_GT(keys.size(), 1000u);
        std::vector<std::string> outOfOrder;
        for (std::size_t i = 1; i < keys.size(); ++i) {
            if (!(keys[i - 1] < keys[i])) { // std::string compares bytes as unsigned char
                outOfOrder.push_back(keys[i - 1] + " before " + keys[i]);
            }
        }
        EXPECT_TRUE(outOfOrder.empty()) << firstLines(outOfOrder);

        // A load then asks the heap for the block its text is read into, and for nothing to sort with.
        AliasList *list = nullptr;
        const long before = platform::faults::allocationsMade();
        ASSERT_EQ(loadAliasList(directory.c_str(), static_cast<std::uint32_t>(directory.size()), relative, &list),
                  aliasLoaded);
        EXPECT_EQ(platform::faults::allocationsMade() - before, 1);
        EXPECT_EQ(list->recordCount, keys.size());
        freeAliasList(&list);
    }
}

// The UCS-2 side written as ucs.als names it, in the letter case the file
// lists: the conversion name still says "UCS-2", the key keeps the name.
TEST(BundledUcs2Spellings, LowerCaseSourceNamesListedInUcsAlsOpenTheModule) {
    ASSERT_TRUE(startedWithBundledLocpath());
    for (const char *ucs2 : {"ucs-2le", "unicodelittle", "UCS-2LE", "UnicodeLittle"}) {
        int error = 0;
        const auto converter = openCorvid("CP1252", ucs2, &error);
        ASSERT_NE(converter, nullptr) << ucs2 << ": error " << error;
        const Step step = converter->convert(std::string("\xAC\x20", 2), 4);
        EXPECT_EQ(step, (Step{Stop::none, 2, "\x80"})) << ucs2;
    }
}

} // namespace
} // namespace corvid::bundled_test
