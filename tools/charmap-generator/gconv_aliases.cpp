/*
 * Gathers alias lines into one vector, first from gconv-modules and then from the .conf files of
 * gconv-modules.d in sorted order. Both names of a pair get the same normalisation, so an alias
 * and a module name can be compared directly. Repeated aliases are kept.
 */
#include "gconv_aliases.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "codeset_list.hpp"

namespace charmapgen {
namespace {

// glibc writes "NAME//" (and "ISO-10646/UCS4/" for a few built-in ones).
std::string withoutTrailingSlashes(std::string name) {
    // Slashes inside the name stay: "ISO-10646/UCS4/" becomes "ISO-10646/UCS4".
    while (!name.empty() && name.back() == '/') {
        name.pop_back();
    }
    return upperCased(std::move(name));
}

void readFile(const std::filesystem::path &path, std::vector<GconvAlias> &aliases) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::string line;
    for (std::size_t number = 1; std::getline(file, line); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line.
        std::istringstream fields(line.substr(0, line.find('#')));
        std::string keyword, alias, module;
        if (!(fields >> keyword) || keyword != "alias") {
            continue;
        }
        if (!(fields >> alias >> module)) {
            throw std::runtime_error(path.string() + ":" + std::to_string(number) + ": expected \"alias NAME MODULE\"");
        }
        aliases.push_back({withoutTrailingSlashes(alias), withoutTrailingSlashes(module)});
    }
}

} // namespace

std::vector<GconvAlias> readGconvAliases(const std::filesystem::path &directory) {
    std::vector<GconvAlias> aliases;
    // The main file decides: without it the .conf files are not read either. One that exists but
    // cannot be opened makes readFile throw.
    if (directory.empty() || !std::filesystem::is_regular_file(directory / "gconv-modules")) {
        return aliases;
    }
    readFile(directory / "gconv-modules", aliases);
    std::vector<std::filesystem::path> parts;
    if (std::filesystem::is_directory(directory / "gconv-modules.d")) {
        for (const auto &item : std::filesystem::directory_iterator(directory / "gconv-modules.d")) {
            if (item.path().extension() == ".conf") {
                parts.push_back(item.path());
            }
        }
    }
    // A directory iterator promises no order, so the sort also keeps the result the same from run
    // to run.
    std::sort(parts.begin(), parts.end()); // glibc reads them in this order too
    for (const auto &part : parts) {
        readFile(part, aliases);
    }
    return aliases;
}

} // namespace charmapgen
