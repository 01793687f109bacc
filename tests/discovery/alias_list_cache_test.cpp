// The cache of parsed alias lists: every change to a list file is seen by
// the next hold, a file read within a clock tick of a change is never kept,
// lists held stay valid whatever the cache drops, and the cache stays within
// its bounds. POSIX only: Windows keeps no lists.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "discovery/alias_list_cache.hpp"
#include "support/locale_tree.hpp"

namespace corvid::test {
namespace {

// The value of key K in the list at `path` as the cache serves it now, or
// "(no list)" / "(not listed)".
std::string valueNow(const std::string &path) {
    const HeldAliasList held = holdAliasList(path.c_str());
    if (!held) {
        return "(no list)";
    }
    const char *value = nullptr;
    return lookupAlias("K", &value, held.list()) == aliasFound ? value : "(not listed)";
}

// Long enough for the file's times to lie a clock tick behind the read, so
// that the list is kept.
void letTheTickPass() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

void rewriteInPlace(const std::string &path, const std::string &bytes) {
    const int descriptor = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::pwrite(descriptor, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(descriptor);
}

void setModifiedTime(const std::string &path, const timespec &time) {
    const timespec times[2] = {time, time};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct ChangeCase {
    const char *what;
    std::function<void(const LocaleTree &tree, const std::string &path)> change;
    const char *seen; // what the next hold finds
};

const ChangeCase changes[] = {
    {"rewritten in place, same size", [](const LocaleTree &, const std::string &path) { rewriteInPlace(path, "K b\n"); },
     "b"},
    {"rewritten in place, same size, modification time put back",
     [](const LocaleTree &, const std::string &path) {
         struct stat before {};
         ASSERT_EQ(stat(path.c_str(), &before), 0);
         rewriteInPlace(path, "K c\n");
         setModifiedTime(path, before.st_mtim); // only the status-change time tells
     },
     "c"},
    {"replaced by rename",
     [](const LocaleTree &tree, const std::string &path) {
         const std::string fresh = tree.write("fresh.lst", "K d\n").string();
         ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
     },
     "d"},
    {"deleted", [](const LocaleTree &, const std::string &path) { ASSERT_EQ(unlink(path.c_str()), 0); },
     "(no list)"},
    {"replaced by a directory",
     [](const LocaleTree &, const std::string &path) {
         ASSERT_EQ(unlink(path.c_str()), 0);
         ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
     },
     "(no list)"},
    {"replaced by a FIFO",
     [](const LocaleTree &, const std::string &path) {
         ASSERT_EQ(unlink(path.c_str()), 0);
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
     },
     "(no list)"},
    {"made unreadable", [](const LocaleTree &, const std::string &path) { ASSERT_EQ(chmod(path.c_str(), 0), 0); },
     "(no list)"},
    {"longer, with the key gone", [](const LocaleTree &tree, const std::string &) { tree.write("iconv.lst", "OTHER x\n"); },
     "(not listed)"},
};

void PrintTo(const ChangeCase &row, std::ostream *out) { *out << row.what; }

class AliasCacheChange : public ::testing::TestWithParam<ChangeCase> {
protected:
    void SetUp() override { clearAliasListCache(); }
    void TearDown() override { clearAliasListCache(); }
};

TEST_P(AliasCacheChange, NextHoldSeesIt) {
    const ChangeCase &row = GetParam();
    if (std::string_view(row.what) == "made unreadable" && geteuid() == 0) {
        GTEST_SKIP() << "root reads a file of mode 000";
    }
    LocaleTree tree;
    const std::string path = tree.write("iconv.lst", "K a\n").string();
    letTheTickPass();
    ASSERT_EQ(valueNow(path), "a");
    ASSERT_EQ(aliasListsCached(), 1u) << "the list was not kept";
    row.change(tree, path);
    EXPECT_EQ(valueNow(path), row.seen);
    EXPECT_EQ(valueNow(path), row.seen);
}

INSTANTIATE_TEST_SUITE_P(Changes, AliasCacheChange, ::testing::ValuesIn(changes), [](const auto &row) {
    std::string name;
    for (const char *c = row.param.what; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
});

class AliasCache : public ::testing::Test {
protected:
    void SetUp() override { clearAliasListCache(); }
    void TearDown() override { clearAliasListCache(); }
};

TEST_F(AliasCache, AnUnchangedListIsServedWithoutReadingItAgain) {
    LocaleTree tree;
    const std::string path = tree.write("iconv.lst", "K a\n").string();
    letTheTickPass();
    const HeldAliasList first = holdAliasList(path.c_str());
    const HeldAliasList second = holdAliasList(path.c_str());
    ASSERT_TRUE(first);
    EXPECT_EQ(second.list(), first.list());
    EXPECT_EQ(aliasListsCached(), 1u);
}

// A file written just now may be written again within the same tick of the
// file system's clock, leaving size and times as they were: it is not kept,
// so the rewrite is seen however fast it comes.
TEST_F(AliasCache, AListReadWithinATickOfItsWritingIsNotKept) {
    LocaleTree tree;
    const std::string path = tree.write("iconv.lst", "K a\n").string();
    EXPECT_EQ(valueNow(path), "a");
    EXPECT_EQ(aliasListsCached(), 0u);
    rewriteInPlace(path, "K b\n");
    EXPECT_EQ(valueNow(path), "b");
}

TEST_F(AliasCache, HeldListsOutliveTheCachesOwnReference) {
    LocaleTree tree;
    const std::string path = tree.write("iconv.lst", "K kept\n").string();
    letTheTickPass();
    const HeldAliasList held = holdAliasList(path.c_str());
    ASSERT_TRUE(held);
    clearAliasListCache();
    rewriteInPlace(path, "K gone\n");
    const char *value = nullptr;
    ASSERT_EQ(lookupAlias("K", &value, held.list()), aliasFound);
    EXPECT_STREQ(value, "kept");
}

TEST_F(AliasCache, KeepsAtMostItsCountOfListsDroppingTheLeastRecentlyUsed) {
    LocaleTree tree;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i <= aliasCacheLists; ++i) {
        paths.push_back(tree.write("l" + std::to_string(i) + ".lst", "K v" + std::to_string(i) + "\n").string());
    }
    letTheTickPass();
    for (std::size_t i = 0; i < aliasCacheLists; ++i) {
        ASSERT_EQ(valueNow(paths[i]), "v" + std::to_string(i));
    }
    EXPECT_EQ(aliasListsCached(), aliasCacheLists);
    const HeldAliasList firstBefore = holdAliasList(paths[0].c_str()); // now the most recent
    ASSERT_EQ(valueNow(paths[aliasCacheLists]), "v" + std::to_string(aliasCacheLists));
    EXPECT_EQ(aliasListsCached(), aliasCacheLists);
    // The list dropped was the second, not the first, which was used last.
    EXPECT_EQ(holdAliasList(paths[0].c_str()).list(), firstBefore.list());
    EXPECT_EQ(valueNow(paths[1]), "v1");
}

TEST_F(AliasCache, AListOverAQuarterOfTheBytesIsUsedButNotKept) {
    LocaleTree tree;
    const std::string path =
        tree.write("iconv.lst", "K big\nFILLER " + std::string(aliasCacheBytes / 4, 'x') + "\n").string();
    letTheTickPass();
    EXPECT_EQ(valueNow(path), "big");
    EXPECT_EQ(aliasListsCached(), 0u);
}

// Threads hold and search the list while another replaces it over and over:
// each search finds one of the versions written, never anything else (and
// the sanitizers see no race or use after release).
TEST_F(AliasCache, ThreadsReadWhileTheListIsReplaced) {
    LocaleTree tree;
    const std::string path = tree.write("iconv.lst", "K v0\n").string();
    letTheTickPass();
    std::atomic<bool> stop{false};
    std::atomic<int> strange{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string value = valueNow(path);
                if (value != "v0" && value != "v1" && value != "v2" && value != "(no list)") {
                    strange.fetch_add(1);
                }
            }
        });
    }
    for (int round = 0; round < 60; ++round) {
        const std::string fresh = tree.write("fresh.lst", "K v" + std::to_string(round % 3) + "\n").string();
        ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
        if (round % 20 == 0) {
            letTheTickPass(); // so that some versions are kept and then replaced
        }
    }
    stop.store(true);
    for (std::thread &reader : readers) {
        reader.join();
    }
    EXPECT_EQ(strange.load(), 0);
    EXPECT_EQ(valueNow(path), "v2");
}

} // namespace
} // namespace corvid::test
#endif
