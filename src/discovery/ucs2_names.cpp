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

// Process-wide, never released. `aliasText` is written only under the
// platform lock and only while `aliasTextLoaded` is false; once that flag is
// set (release) the text never changes, so readers that see it set (acquire)
// scan without a lock.
char *aliasText = nullptr;
std::size_t aliasTextCapacity = 0;
std::atomic<bool> aliasTextLoaded{false};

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

// One attempt at reading "ucs.als", under the platform lock.
void loadUnderLock(void *succeeded) noexcept {
    bool &loaded = *static_cast<bool *>(succeeded);
    loaded = aliasTextLoaded.load(std::memory_order_relaxed);
    if (loaded) {
        return; // another thread loaded it while this one waited
    }
    // The relative path lives in a heap block of its own for the duration of the load.
    const std::size_t relativeLength = platform::ucsAliasFile.size();
    auto *relative = static_cast<char *>(platform::allocate(relativeLength + 1));
    if (relative == nullptr) {
        platform::setThreadErrorNumber(ICONV_ENOMEM);
        return;
    }
    std::memcpy(relative, platform::ucsAliasFile.data(), relativeLength + 1);

    char path[260];
    std::optional<std::uint64_t> size;
    SearchCursor cursor = beginSearchPath();
    while (!size && searchPathHasMore(cursor)) {
        const std::size_t directoryLength = nextSearchDirectory(cursor, path, sizeof path);
        if (breaksLengthRule(directoryLength, relativeLength)) {
            platform::setThreadErrorNumber(ICONV_ENAMETOOLONG);
            platform::release(relative);
            return;
        }
        std::memcpy(path + directoryLength, relative, relativeLength + 1);
        size = platform::fileSize(path);
    }
    platform::release(relative);
    if (!size) {
        platform::setThreadErrorNumber(ICONV_EINVAL);
        return;
    }

    if (*size >= SIZE_MAX) {
        platform::setThreadErrorNumber(ICONV_ENOMEM);
        return;
    }
    const std::size_t needed = static_cast<std::size_t>(*size) + 1;
    if (aliasTextCapacity < needed) {
        platform::release(aliasText);
        aliasText = static_cast<char *>(platform::allocate(needed));
        aliasTextCapacity = aliasText != nullptr ? needed : 0;
        if (aliasText == nullptr) {
            platform::setThreadErrorNumber(ICONV_ENOMEM);
            return;
        }
    }
    platform::InputFile file = platform::InputFile::open(path);
    if (!file || !file.readItem(aliasText, needed - 1)) {
        return; // no error number of its own: the file calls left theirs
    }
    aliasText[needed - 1] = '\0';
    aliasTextLoaded.store(true, std::memory_order_release);
    loaded = true;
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

bool loadUcsAliases() noexcept {
    if (aliasTextLoaded.load(std::memory_order_acquire)) {
        return true;
    }
    bool loaded = false;
    platform::runSerialised(loadUnderLock, &loaded);
    return loaded;
}

bool isUcs2Name(std::string_view name, NameCase nameCase) noexcept {
    if (isCanonicalName(name, nameCase)) {
        return true;
    }
    if (!loadUcsAliases()) {
        return false;
    }
    return aliasTextListsName(aliasText, name, nameCase);
}

} // namespace corvid
