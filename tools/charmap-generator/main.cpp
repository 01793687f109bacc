// charmap-generator: builds the bundled locale directory from the system's
// charmap files and the hand-written lists in data/. CMake runs it at build
// time (tools/charmap-generator/CMakeLists.txt); by hand:
//
//   charmap-generator --charmaps /usr/share/i18n/charmaps
//       --codesets data/codesets.txt --amendments data/charmap-amendments.txt
//       --ucs-names data/ucs.als --locale build/locale --host posix
//       --gconv /usr/lib/x86_64-linux-gnu/gconv
//       --glibc-byte-maps data/glibc-byte-maps.txt
//       --glibc-multibyte-maps data/glibc-multibyte-maps.txt
//       --family singlebyte=singlebyte --family utf8=utf8 ...
//       --charmap-family singlebyte
//       --single-byte-source build/modules/singlebyte_tables.cpp
//       --multi-byte-source build/modules/multibyte_tables.cpp
//       --names-source build/modules/bundled_names.cpp
//       --manifest build/locale-manifest.txt
//
// One --family FAMILY=FILE for each module family the build declares
// (modules/*/family.cmake): data/codesets.txt says which family serves a
// codeset, and FILE is that family's module in LOCALE/iconv/. The
// --charmap-family serves every single-byte charmap. --host (posix or
// windows) picks the spellings flagged for one host. --gconv names glibc's
// gconv configuration, whose aliases become spellings of the codesets they
// reach (an empty value: none). --glibc-byte-maps lists single-byte
// codesets without a charmap whose byte maps the build machine's iconv(3)
// gives, --glibc-multibyte-maps the double-byte ones.
//
// It writes LOCALE/iconvTab/ (a table file for every ordered pair of the
// table codesets, and iconv.lst), LOCALE/iconv/iconv.lst,
// LOCALE/uconvTab/ucs.als (data/ucs.als as it is), LOCALE/codesets.lst
// (every name of each codeset, for corvid-iconv -l), the single-byte tables,
// the multi-byte tables (with what each codeset's tables cost, printed)
// and the name lists the modules compile, and the manifest that
// tests/bundled reads. The modules themselves are compiled by CMake into
// LOCALE/iconv/.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "alias_lists.hpp"
#include "catalog.hpp"
#include "codeset_names.hpp"
#include "manifest.hpp"
#include "module_source.hpp"
#include "multibyte_tables.hpp"
#include "table_file.hpp"

namespace fs = std::filesystem;
using namespace charmapgen;

namespace {

struct Options {
    CatalogInputs inputs;
    fs::path localeDirectory;
    fs::path singleByteSource;
    fs::path multiByteSource;
    fs::path namesSource;
    fs::path manifest;
    ModuleFamilies families;
};

Options parseOptions(int argc, char **argv) {
    if (argc % 2 != 1) {
        throw std::runtime_error("expected the options of main.cpp's header, each with a value");
    }
    std::map<std::string, std::string> values;
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--family") {
            const std::size_t equals = value.find('=');
            if (equals == 0 || equals == std::string::npos || equals + 1 == value.size() ||
                !options.families.files.emplace(value.substr(0, equals), value.substr(equals + 1)).second) {
                throw std::runtime_error("--family " + value + ": expected FAMILY=FILE, each family once");
            }
        } else if (!values.emplace(name, value).second) {
            throw std::runtime_error("option " + name + " given twice");
        }
    }
    auto take = [&](const std::string &name) {
        const auto found = values.find(name);
        if (found == values.end()) {
            throw std::runtime_error("missing option " + name + " (see the comment at the top of main.cpp)");
        }
        return found->second;
    };
    options.inputs.charmapDirectory = take("--charmaps");
    options.inputs.codesetList = take("--codesets");
    options.inputs.amendments = take("--amendments");
    options.inputs.ucs2Names = take("--ucs-names");
    options.inputs.gconvDirectory = take("--gconv");
    options.inputs.glibcDerived = take("--glibc-byte-maps");
    options.inputs.glibcMultiByte = take("--glibc-multibyte-maps");
    options.localeDirectory = take("--locale");
    options.singleByteSource = take("--single-byte-source");
    options.multiByteSource = take("--multi-byte-source");
    options.namesSource = take("--names-source");
    options.manifest = take("--manifest");
    options.families.charmapFamily = take("--charmap-family");
    options.inputs.charmapFamily = options.families.charmapFamily;
    const std::string host = take("--host");
    if (host != "posix" && host != "windows") {
        throw std::runtime_error("--host is posix or windows, not " + host);
    }
    options.inputs.host = host == "posix" ? Host::posix : Host::windows;
    if (values.size() != 14) {
        throw std::runtime_error("unknown option (see the comment at the top of main.cpp)");
    }
    options.families.fileOf(options.families.charmapFamily);
    return options;
}

void writeFile(const fs::path &path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string readFile(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string commentBanner(const char *lead, const std::string &what, const fs::path &charmaps) {
    return std::string(lead) + " Generated by corvid's tools/charmap-generator from the charmaps in " +
           charmaps.string() + "\n" + lead + " (" + what + "). Do not edit: change data/ or the generator.\n";
}

} // namespace

int main(int argc, char **argv) {
    const auto started = std::chrono::steady_clock::now();
    try {
        const Options options = parseOptions(argc, argv);
        const Catalog catalog = buildCatalog(options.inputs);
        const fs::path &charmaps = options.inputs.charmapDirectory;

        std::vector<const Codeset *> tableCodesets;
        for (const Codeset &codeset : catalog.codesets) {
            if (codeset.tables) {
                tableCodesets.push_back(&codeset);
            }
        }
        std::vector<TablePair> tables;
        std::vector<ChainedPair> chained;
        std::size_t markedTables = 0;
        const fs::path tableDirectory = options.localeDirectory / "iconvTab";
        fs::create_directories(tableDirectory);
        std::set<std::string> written;
        for (const Codeset *source : tableCodesets) {
            for (const Codeset *target : tableCodesets) {
                if (source == target) {
                    continue;
                }
                const std::optional<TableFile> table = buildTable(source->map, target->map);
                if (!table) {
                    chained.push_back({source, target});
                    continue;
                }
                const std::string fileName = source->canonical + "_" + target->canonical;
                // Bytes behind the 288th are never read: room for the banner.
                std::string bytes(table->bytes.begin(), table->bytes.end());
                bytes += "\n" + commentBanner("#", "the charmaps " + source->charmapFile + " and " +
                                                       target->charmapFile, charmaps);
                writeFile(tableDirectory / fileName, bytes);
                written.insert(fileName);
                tables.push_back({source, target, fileName});
                markedTables += table->hasInvalidBytes ? 1 : 0;
            }
        }
        // A table of an earlier run whose pair is gone must not linger.
        for (const auto &item : fs::directory_iterator(tableDirectory)) {
            const std::string name = item.path().filename().string();
            if (name != "iconv.lst" && !written.contains(name)) {
                fs::remove(item.path());
            }
        }

        const AliasListText tableList =
            tableAliasList(tables, commentBanner("#", "codesets and spellings: data/codesets.txt", charmaps));
        writeFile(tableDirectory / "iconv.lst", tableList.text);
        const AliasListText moduleList = moduleAliasList(
            catalog, options.families, commentBanner("#", "codesets and spellings: data/codesets.txt", charmaps));
        writeFile(options.localeDirectory / "iconv" / "iconv.lst", moduleList.text);
        writeFile(options.localeDirectory / "uconvTab" / "ucs.als", readFile(options.inputs.ucs2Names));
        writeFile(options.localeDirectory / "codesets.lst",
                  codesetNamesText(catalog, commentBanner("#", "every name of each codeset, for corvid-iconv -l", charmaps)));

        const SingleByteSource tablesSource =
            singleByteSource(catalog, commentBanner("//", "one table per single-byte charmap; the codesets of " +
                                                              options.inputs.glibcDerived.filename().string() +
                                                              " from the bytes the build machine's iconv(3) reads",
                                                    charmaps));
        writeFile(options.singleByteSource, tablesSource.text);
        const MultiByteSource multiByte =
            multiByteSource(catalog, commentBanner("//", "one set of tables per multi-byte charmap; the codesets of " +
                                                             options.inputs.glibcMultiByte.filename().string() +
                                                             " from what the build machine's iconv(3) reads and writes",
                                                   charmaps));
        writeFile(options.multiByteSource, multiByte.text);
        writeFile(options.namesSource,
                  namesSource(catalog, commentBanner("//", "names from data/ucs.als and data/codesets.txt", charmaps)));
        writeFile(options.manifest, manifestText(catalog, tables, chained, options.families,
                                                 commentBanner("#", "read by tests/bundled", charmaps)));

        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        std::printf("charmap-generator: %zu charmaps read, %zu single-byte codesets in the module "
                    "(%zu encode pages); %zu table codesets: %zu tables (%zu with an invalid marker), "
                    "%zu pairs left to the chain; iconvTab/iconv.lst %zu entries, %zu bytes; "
                    "iconv/iconv.lst %zu entries, %zu bytes; %lld ms\n",
                    catalog.charmapsRead, tablesSource.codesets, tablesSource.encodePages, tableCodesets.size(),
                    tables.size(), markedTables, chained.size(), tableList.entries, tableList.text.size(),
                    moduleList.entries, moduleList.text.size(), static_cast<long long>(elapsed.count()));
        for (const MultiByteCost &cost : multiByte.costs) {
            std::printf("charmap-generator: %s: %zu sequences, %zu table bytes (+%zu direct)\n", cost.canonical.c_str(),
                        cost.characters, cost.tableBytes, cost.directBytes);
        }
        for (const std::string &note : multiByte.notes) {
            std::printf("charmap-generator: note: %s\n", note.c_str());
        }
        for (const std::string &note : catalog.notes) {
            std::printf("charmap-generator: note: %s\n", note.c_str());
        }
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "charmap-generator: %s\n", error.what());
        return 1;
    }
}
