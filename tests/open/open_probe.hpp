// Helpers for the probe tests of the open: search directories in a
// temporary tree, marker tables that tell which file served an open, and
// readers for the "step" lines that the probe's trace command prints.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/locale_tree.hpp"
#include "support/probe_client.hpp"

namespace corvid::test {

// A table file whose map sends every byte to `marker`: converting one byte
// shows which table an open found.
std::string markerTable(std::uint8_t marker, char type = 's');

// A table file that upper-cases ASCII letters.
std::string upperCasingTable();

// The locale tree of one test, its search directories named by short keys.
class SearchTree {
public:
    // The directory's full path (created on first use).
    std::string dir(std::string_view key) const;

    // Writes `bytes` to key/relative.
    void write(std::string_view key, std::string_view relative, std::string_view bytes) const;
    void table(std::string_view key, std::string_view fileName, std::string_view bytes) const;
    void tableAliases(std::string_view key, std::string_view listText) const;
    void ucsAliases(std::string_view key, std::string_view aliasText) const;

    // A LOCPATH value: each "{key}" in `pattern` becomes dir(key).
    std::string locpath(std::string_view pattern) const;

    // A directory path of exactly `length` characters (created), made by
    // padding a subdirectory name of the tree's root.
    std::string dirOfLength(std::size_t length) const;

    const LocaleTree &tree() const { return tree_; }

private:
    LocaleTree tree_;
};

// The probe run split into the answers of its commands and the steps that
// its opens reported.
struct TracedRun {
    int exitCode = -1;
    std::vector<std::string> answers;                          // lines of the commands
    std::vector<std::pair<std::string, std::string>> steps;    // (step, subject), in order

    // Subjects of the searchDirectory steps of the open itself, that is,
    // before any open that the chain through UCS-2 starts.
    std::vector<std::string> searchedDirectories() const;
    bool hasStep(std::string_view step) const;
    std::vector<std::string> subjectsOf(std::string_view step) const;
};

// Runs the probe with "trace" in front of `commands`.
TracedRun runTraced(const std::vector<std::string> &commands, const std::optional<std::string> &locpath,
                    EnvironmentChanges extra = {});

// "open TO FROM" after clearing the error number, one byte converted into
// one byte of space, and the close.
std::vector<std::string> openAndConvertOne(const std::string &tocode, const std::string &fromcode);

// What a run of openAndConvertOne answers: the marker of the table found, or
// the open's error number.
struct OpenOutcome {
    std::optional<std::uint8_t> marker;
    int error = 0;
    static OpenOutcome found(std::uint8_t marker) { return {marker, 0}; }
    static OpenOutcome failed(int error) { return {std::nullopt, error}; }
};
void expectOutcome(const TracedRun &run, const OpenOutcome &expected);

} // namespace corvid::test
