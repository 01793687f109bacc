#include "discovery/ucs2_names.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "corvid/iconv.h"
#include "discovery/search_path.hpp"
#include "formats/locale_paths.hpp"
#include "platform/platform.hpp"

namespace corvid {
namespace {

constexpr std::string_view canonicalUcs2 = "UCS-2";

// Process-wide, never released: null until a load has read the whole file,
// then the text, which never changes. Loads run without a lock (a lock held
// across a file open would make every thread's open wait for a slow file);
// threads that load at the same moment each read the file, the first to
// publish its text wins, and the others release theirs.
std::atomic<char *> aliasText{nullptr};

bool isGraphic(unsigned char byte) noexcept { return byte >= 0x21 && byte <= 0x7E; }

char folded(char byte, NameCase nameCase) noexcept {
    if (nameCase == NameCase::upperCased && byte >= 'a' && byte <= 'z') {
        return static_cast<char>(byte - 'a' + 'A');
    }
    return byte;
}

bool nameBeginsWith(std::string_view name, std::string_view token, NameCase nameCase) noexcept {
    if (name.size() < token.size()) {
        return false;
    }
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (folded(name[i], nameCase) != token[i]) {
            return false;
        }
    }
    return true;
}

bool isCanonicalName(std::string_view name, NameCase nameCase) noexcept {
    return name.size() == canonicalUcs2.size() && nameBeginsWith(name, canonicalUcs2, nameCase);
}

// The directory of the search path whose "ucs.als" is used, and that file's
// size: the first whose size query finds a regular file. A directory equal
// to the one before it (as every empty element of a LOCPATH of many ";" is)
// gives the answer it gave a moment ago, so it is not asked again.
struct FoundFile {
    bool found = false;
    bool tooLong = false;
    std::uint64_t size = 0;
};

FoundFile findAliasFile(const char *relative, std::size_t relativeLength, char (&path)[260]) noexcept {
    char previous[260];
    std::size_t previousLength = 0;
    bool havePrevious = false;
    SearchCursor cursor = beginSearchPath();
    while (searchPathHasMore(cursor)) {
        const std::size_t directoryLength = nextSearchDirectory(cursor, path, sizeof path);
        if (breaksLengthRule(directoryLength, relativeLength)) {
            return {false, true, 0};
        }
        if (havePrevious && directoryLength == previousLength && std::memcmp(previous, path, directoryLength) == 0) {
            continue;
        }
        std::memcpy(previous, path, directoryLength);
        previousLength = directoryLength;
        havePrevious = true;
        std::memcpy(path + directoryLength, relative, relativeLength + 1);
        if (const std::optional<std::uint64_t> size = platform::fileSize(path)) {
            return {true, false, *size};
        }
    }
    return {};
}

// One attempt at reading "ucs.als"; true when the text is loaded, by this
// attempt or another thread's.
bool loadAliasText() noexcept {
    // The relative path lives in a heap block of its own for the duration of the load.
    const std::size_t relativeLength = platform::ucsAliasFile.size();
    auto *relative = static_cast<char *>(platform::allocate(relativeLength + 1));
    if (relative == nullptr) {
        platform::setThreadErrorNumber(ICONV_ENOMEM);
        return false;
    }
    std::memcpy(relative, platform::ucsAliasFile.data(), relativeLength + 1);
    char path[260];
    const FoundFile file = findAliasFile(relative, relativeLength, path);
    platform::release(relative);
    if (file.tooLong) {
        platform::setThreadErrorNumber(ICONV_ENAMETOOLONG);
        return false;
    }
    if (!file.found) {
        platform::setThreadErrorNumber(ICONV_EINVAL);
        return false;
    }
    if (file.size >= SIZE_MAX) {
        platform::setThreadErrorNumber(ICONV_ENOMEM);
        return false;
    }
    const std::size_t needed = static_cast<std::size_t>(file.size) + 1;
    auto *text = static_cast<char *>(platform::allocate(needed));
    if (text == nullptr) {
        platform::setThreadErrorNumber(ICONV_ENOMEM);
        return false;
    }
    platform::InputFile input = platform::InputFile::open(path);
    if (!input || !input.readItem(text, needed - 1)) {
        // A file that cannot be opened or read whole ends this load as a
        // missing one would end it, with EINVAL: the host's own number
        // (EACCES, EISDIR) is none of this library's.
        platform::release(text);
        platform::setThreadErrorNumber(ICONV_EINVAL);
        return false;
    }
    input.close();
    text[needed - 1] = '\0';
    char *expected = nullptr;
    if (!aliasText.compare_exchange_strong(expected, text, std::memory_order_acq_rel, std::memory_order_acquire)) {
        platform::release(text); // another thread's text was published first: the same file's
    }
    return true;
}

} // namespace

bool aliasTextListsName(const char *text, std::string_view name, NameCase nameCase) noexcept {
    // Every open scans the text twice, and a real alias file is mostly
    // comments: those are passed with strchr, and a token is compared only
    // when its first byte could begin the name.
    const auto *cursor = reinterpret_cast<const unsigned char *>(text);
    const int firstOfName = name.empty() ? -1 : static_cast<unsigned char>(folded(name[0], nameCase));
    for (;;) {
        const unsigned char byte = *cursor;
        if (!isGraphic(byte)) {
            if (byte == '\0') {
                return false;
            }
            ++cursor; // white space, or a control byte or a byte from 0x80 up, which begins no token
            continue;
        }
        if (byte == '#') {
            const char *lineEnd = std::strchr(reinterpret_cast<const char *>(cursor), '\n');
            if (lineEnd == nullptr) {
                return false; // the comment runs to the end of the text
            }
            cursor = reinterpret_cast<const unsigned char *>(lineEnd);
            continue;
        }
        const auto *tokenStart = cursor;
        while (isGraphic(*cursor)) {
            ++cursor;
        }
        if (byte == firstOfName) {
            const std::string_view token(reinterpret_cast<const char *>(tokenStart),
                                         static_cast<std::size_t>(cursor - tokenStart));
            if (nameBeginsWith(name, token, nameCase)) {
                return true;
            }
        }
    }
}

bool loadUcsAliases() noexcept { return aliasText.load(std::memory_order_acquire) != nullptr || loadAliasText(); }

bool isUcs2Name(std::string_view name, NameCase nameCase) noexcept {
    if (isCanonicalName(name, nameCase)) {
        return true;
    }
    if (!loadUcsAliases()) {
        return false;
    }
    return aliasTextListsName(aliasText.load(std::memory_order_acquire), name, nameCase);
}

} // namespace corvid
