/*
 * Builds a listing of the search path in memory and writes it in one go. listSearchPath walks the
 * directories and has printFiles and printAliases append to the same text, first for modules and
 * then for tables. The path walk and the alias lists come from the discovery functions, while
 * folders and table files are read here directly.
 */
#include "list_search_path.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/alias_list.hpp"
#include "discovery/search_path.hpp"
#include "formats/table_file.hpp"
#include "platform/host_paths.hpp"

namespace corvid::tool {
namespace {

// The folder without its separators: "iconv" from "/iconv/".
std::string folderName(std::string_view folder) {
    // Drops one character at either end, so the folder must carry both separators; an empty view
    // would make substr throw.
    return std::string(folder.substr(1, folder.size() - 2));
}

std::vector<std::string> fileNames(const std::filesystem::path &folder, bool &missing) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // Taken from opening the folder alone, so that the caller can tell a folder that could not be
    // opened from one with nothing to list.
    missing = static_cast<bool>(error);
    // increment() reports a failure through error instead of throwing; the walk then stops, and
    // the names found so far are still returned.
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        // The alias list lies beside the converters but is none itself, and printAliases shows its
        // contents.
        if (name != "iconv.lst" && !entries->is_directory(error)) {
            names.push_back(name);
        }
    }
    // A directory iterator promises no order; sorting keeps the listing the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// The open passes over a file that is no table, so the listing marks it.
std::string tableNote(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    TableImage table{};
    in.read(reinterpret_cast<char *>(&table), sizeof table);
    // A shorter file fills the image only in part, so its fields must not be judged. A longer file
    // passes, because no more than the size of the image is read.
    if (in.gcount() != static_cast<std::streamsize>(sizeof table)) {
        return "  (not a table: shorter than " + std::to_string(tableFileSize) + " bytes)";
    }
    if (!isTableType(table.tableType)) {
        return "  (not a table: type byte is not \"" + std::string(1, static_cast<char>(plainTableType)) +
               "\" or \"" + std::string(1, static_cast<char>(markedTableType)) + "\")";
    }
    return hasMarkers(table) ? "  (with invalid or substitute markers)" : "";
}

void printFiles(std::string &text, const std::string &directory, std::string_view folder, bool tables) {
    const std::filesystem::path path = std::filesystem::path(directory + std::string(folder));
    bool missing = false;
    const std::vector<std::string> names = fileNames(path, missing);
    text += "  " + std::string(tables ? "tables" : "modules") + " in " + folderName(folder) + "/:";
    if (names.empty()) {
        text += missing ? " (no such folder)\n" : " (none)\n";
        return;
    }
    text += '\n';
    for (const std::string &name : names) {
        text += "    " + name + (tables ? tableNote(path / name) : "") + "\n";
    }
}

void printAliases(std::string &text, const std::string &directory, std::string_view listPath) {
    text += "  aliases in " + std::string(listPath.substr(1)) + ":";
    AliasList *list = nullptr;
    if (loadAliasList(directory.c_str(), static_cast<std::uint32_t>(directory.size()), std::string(listPath).c_str(),
                      &list) != aliasLoaded) {
        text += " (no list)\n";
        return;
    }
    text += '\n';
    // The names and values are copied into the text here, before freeAliasList releases the list
    // they come from.
    for (std::uint32_t i = 0; i < list->recordCount; ++i) {
        text += "    " + std::string(aliasNameAt(list, i)) + " -> " + std::string(aliasValueAt(list, i)) + "\n";
    }
    freeAliasList(&list);
}

} // namespace

void listSearchPath(std::FILE *out) {
    std::string text;
    SearchCursor cursor = beginSearchPath();
    // Large enough for any element; elements longer than the open's own
    // buffer are listed too, though an open would stop at them.
    std::vector<char> element(64 * 1024);
    while (searchPathHasMore(cursor)) {
        const std::size_t length = nextSearchDirectory(cursor, element.data(), element.size());
        // The returned length is the full one even when the directory did not fit, so the message
        // can state it; the buffer itself must not be used then.
        if (length > element.size()) {
            text += "(a directory of " + std::to_string(length) + " characters, too long to list)\n";
            continue;
        }
        const std::string directory(element.data(), length);
        text += directory + "\n";
        std::error_code error;
        // The error_code keeps a path that cannot be examined from throwing; it is listed as no
        // directory.
        if (!std::filesystem::is_directory(directory, error)) {
            text += "  (no such directory)\n";
            continue;
        }
        printFiles(text, directory, platform::moduleFolder, false);
        printAliases(text, directory, platform::moduleAliasList);
        printFiles(text, directory, platform::tableFolder, true);
        printAliases(text, directory, platform::tableAliasList);
    }
    std::fwrite(text.data(), 1, text.size(), out);
}

} // namespace corvid::tool
