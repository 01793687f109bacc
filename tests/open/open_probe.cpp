/*
 * Builds directory trees for the open tests, runs the probe on them and turns its output into
 * something a test can compare. A test fills a SearchTree under short keys such as "p", expands a
 * LOCPATH pattern with the same keys, and passes both that value and a command list to runTraced.
 * The probe's lines are then split into steps, which tell the route of the search, and answers,
 * which tell its result. expectOutcome reads the answers by position, so it fits runs whose first
 * answers come from the commands of openAndConvertOne.
 */
#include "open_probe.hpp"

#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/table_bytes.hpp"

namespace corvid::test {

// With the same value in every entry of the map, whatever byte is converted comes out as the
// marker, which identifies the table that was used.
std::string markerTable(std::uint8_t marker, char type) {
    TableSpec layout;
    layout.type = type;
    layout.map.fill(marker);
    return tableBytes(layout);
}

std::string upperCasingTable() {
    TableSpec layout;
    layout.map = upperCasingMap();
    return tableBytes(layout);
}

std::string SearchTree::dir(std::string_view key) const { return tree_.directory(key).string(); }

void SearchTree::write(std::string_view key, std::string_view relative, std::string_view bytes) const {
    tree_.write(std::string(key) + "/" + std::string(relative), bytes);
}

void SearchTree::table(std::string_view key, std::string_view fileName, std::string_view bytes) const {
    write(key, "iconvTab/" + std::string(fileName), bytes);
}

void SearchTree::tableAliases(std::string_view key, std::string_view listText) const {
    write(key, "iconvTab/iconv.lst", listText);
}

void SearchTree::ucsAliases(std::string_view key, std::string_view aliasText) const {
    write(key, "uconvTab/ucs.als", aliasText);
}

// "{p};{q}" becomes the two directories with a semicolon between them. Text outside braces is
// copied unchanged, so a pattern can also hold empty entries or fixed paths.
std::string SearchTree::locpath(std::string_view pattern) const {
    std::string value;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '{') {
            const std::size_t close = pattern.find('}', i);
            if (close == std::string_view::npos) {
                throw std::invalid_argument("unclosed { in a LOCPATH pattern");
            }
            value += dir(pattern.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            value += pattern[i++];
        }
    }
    return value;
}

std::string SearchTree::dirOfLength(std::size_t length) const {
    const std::string root = tree_.rootText();
    // The name needs 1 to 255 characters after the slash. The first test also keeps the unsigned
    // subtraction in the second from wrapping. With a root of 20 characters, length 256 gives a
    // name of 235.
    if (length < root.size() + 2 || length - root.size() - 1 > 255) {
        throw std::invalid_argument("no directory of length " + std::to_string(length) + " under " + root);
    }
    const std::string name(length - root.size() - 1, 'd');
    const std::string path = dir(name);
    // Tests at the path limit depend on the exact length, so a directory text that differs from
    // root, slash and name is reported here and not as a puzzling search result.
    if (path.size() != length) {
        throw std::logic_error("padded directory has length " + std::to_string(path.size()));
    }
    return path;
}

std::vector<std::string> TracedRun::searchedDirectories() const {
    std::vector<std::string> directories;
    for (const auto &[step, subject] : steps) {
        // Directories searched after the fallback begins are left out. subjectsOf and hasStep have
        // no such stop and look at the whole run.
        if (step == "universalFallback") {
            break;
        }
        if (step == "searchDirectory") {
            directories.push_back(subject);
        }
    }
    return directories;
}

bool TracedRun::hasStep(std::string_view wanted) const {
    for (const auto &[step, subject] : steps) {
        if (step == wanted) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> TracedRun::subjectsOf(std::string_view wanted) const {
    std::vector<std::string> subjects;
    for (const auto &[step, subject] : steps) {
        if (step == wanted) {
            subjects.push_back(subject);
        }
    }
    return subjects;
}

TracedRun runTraced(const std::vector<std::string> &commands, const std::optional<std::string> &locpath,
                    EnvironmentChanges extra) {
    // The trace command goes first so that the commands after it are traced.
    std::vector<std::string> script{"trace"};
    script.insert(script.end(), commands.begin(), commands.end());
    const ProbeRun run = runProbe(script, locpath, std::move(extra));
    TracedRun traced;
    traced.exitCode = run.exitCode;
    constexpr std::string_view stepPrefix = "step ";
    for (const std::string &line : run.lines) {
        if (line.compare(0, stepPrefix.size(), stepPrefix) == 0) {
            // The first space after the step name ends it and the rest of the line is the subject,
            // so a path with spaces stays whole. A step without a subject gets an empty one.
            const std::size_t space = line.find(' ', stepPrefix.size());
            if (space == std::string::npos) {
                traced.steps.emplace_back(line.substr(stepPrefix.size()), "");
            } else {
                traced.steps.emplace_back(line.substr(stepPrefix.size(), space - stepPrefix.size()),
                                          line.substr(space + 1));
            }
        } else {
            traced.answers.push_back(line);
        }
    }
    return traced;
}

std::vector<std::string> openAndConvertOne(const std::string &tocode, const std::string &fromcode) {
    // The byte to convert is given in hex: 61 is "a".
    return {"seterr", "0", "open", tocode, fromcode, "conv", "61", "1", "close"};
}

// A failed ASSERT returns from this function only, and the calling test carries on with its own
// checks.
void expectOutcome(const TracedRun &run, const OpenOutcome &expected) {
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.answers.empty());
    // No marker means that the open must fail, and then its error number is the only thing
    // compared.
    if (!expected.marker) {
        EXPECT_EQ(run.answers[0], "open fail " + std::to_string(expected.error));
        return;
    }
    ASSERT_EQ(run.answers[0], "open ok");
    ASSERT_GE(run.answers.size(), 2u);
    // For marker X the expected answer is "conv 0 0 0 0 58".
    EXPECT_EQ(run.answers[1], "conv 0 0 0 0 " + toHex(std::string(1, static_cast<char>(*expected.marker))));
}

} // namespace corvid::test
