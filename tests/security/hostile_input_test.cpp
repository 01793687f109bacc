// Codeset names and the environment come from outside the process: neither
// may steer the library to files or code outside the locale directories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvid/iconv.h"
#include "discovery/open_observer.hpp"
#include "platform/fault_injection.hpp"
#include "platform/host_paths.hpp"
#include "support/child_process.hpp"
#include "support/locale_tree.hpp"
#include "support/table_bytes.hpp"

namespace corvid::test {
namespace {

class RecordingObserver final : public OpenObserver {
public:
    void observe(const OpenEvent &event) noexcept override {
        steps.emplace_back(event.step, std::string(event.subject));
    }
    std::vector<std::string> directories() const {
        std::vector<std::string> found;
        for (const auto &[step, subject] : steps) {
            if (step == OpenStep::searchDirectory) {
                found.push_back(subject);
            }
        }
        return found;
    }
    std::vector<std::pair<OpenStep, std::string>> steps;
};

// A table reachable from the search directory A only by climbing out of
// its iconvTab folder: B/ICONVTAB/Q_R (upper case, as the open upper-cases
// the conversion name).
void writeTraversalTree(const LocaleTree &tree) {
    tree.directory(joinPath({"A", "iconvTab"}));
    TableSpec fields;
    fields.map = identityMap();
    tree.write(joinPath({"B", "ICONVTAB", "Q_R"}), tableBytes(fields));
    tree.write(joinPath({"A", "iconvTab", "PLAIN_R"}), tableBytes(fields));
}

TEST(HostileNames, SeparatorsInNamesAreRefusedBeforeTheSearch) {
    LocaleTree tree;
    writeTraversalTree(tree);
    expectChildPasses("HostileNamesChild.SeparatorsInNamesAreRefusedBeforeTheSearch",
                      (tree.root() / "A").string());
}

TEST(HostileNamesChild, SeparatorsInNamesAreRefusedBeforeTheSearch) {
    CORVID_CHILD_ONLY();
    // The same tree serves a harmless name, so the refusals below are the
    // names' doing.
    IconvHandle plain = iconvOpen("R", "PLAIN");
    ASSERT_NE(plain, ICONV_INVALID_HANDLE);
    EXPECT_EQ(iconvClose(plain), 0);

    const std::string up = std::string("..") + platform::pathSeparators[0] + "..";
    const std::string climbing = up + platform::pathSeparators[0] + "B" + platform::pathSeparators[0] +
                                 "ICONVTAB" + platform::pathSeparators[0] + "Q";
    std::vector<std::pair<std::string, std::string>> cases = {
        {"R", climbing},          // fromcode climbs out
        {climbing + "@m", "Q"},   // tocode too
        {"R@" + up, "PLAIN"},     // the modifier is part of tocode
    };
    for (const char separator : platform::pathSeparators) {
        cases.emplace_back("R", std::string("PL") + separator + "AIN");
    }
    RecordingObserver observer;
    setOpenObserver(&observer);
    for (const auto &[to, from] : cases) {
        SCOPED_TRACE(from + " to " + to);
        observer.steps.clear();
        errno = 0;
        EXPECT_EQ(iconvOpen(to.c_str(), from.c_str()), ICONV_INVALID_HANDLE);
        EXPECT_EQ(iconvError(), ICONV_EINVAL);
        // Refused before anything was tried: no name built, no directory
        // searched, no fallback through UCS-2.
        EXPECT_TRUE(observer.steps.empty());
    }
    setOpenObserver(nullptr);
}

TEST(PrivilegedProcess, IgnoresLocpath) {
    LocaleTree tree;
    TableSpec fields;
    fields.map = upperCasingMap();
    tree.write(joinPath({"d", "iconvTab", "A_B"}), tableBytes(fields));
    expectChildPasses("PrivilegedProcessChild.IgnoresLocpath", (tree.root() / "d").string());
}

TEST(PrivilegedProcessChild, IgnoresLocpath) {
    CORVID_CHILD_ONLY();
    RecordingObserver observer;
    setOpenObserver(&observer);

    platform::faults::overridePrivilege(platform::faults::PrivilegeOverride::unprivileged);
    IconvHandle cd = iconvOpen("B", "A");
    EXPECT_NE(cd, ICONV_INVALID_HANDLE);
    EXPECT_EQ(iconvClose(cd), 0);

    // With raised privileges only the default directory is searched, even
    // though LOCPATH names a directory holding the table.
    platform::faults::overridePrivilege(platform::faults::PrivilegeOverride::privileged);
    observer.steps.clear();
    EXPECT_EQ(iconvOpen("B", "A"), ICONV_INVALID_HANDLE);
    // (The chain through UCS-2 then tries its first half, in the same place.)
    const std::vector<std::string> searched = observer.directories();
    ASSERT_FALSE(searched.empty());
    for (const auto &directory : searched) {
        EXPECT_EQ(directory, platform::defaultLocaleDirectory);
    }

    platform::faults::overridePrivilege(platform::faults::PrivilegeOverride::none);
    setOpenObserver(nullptr);
}

} // namespace
} // namespace corvid::test
