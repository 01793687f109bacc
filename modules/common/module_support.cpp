/*
 * Settles which side of a conversion needs a codeset lookup, builds descriptor headers, and wraps
 * the start and end of an exec call around a module's own loop. In exec, beginExec checks the
 * caller's pointers and fills an ExecArguments, the loop moves `in` and `out` forward, and
 * finishExec turns that movement into the caller's new pointers and counts. An error at open time
 * goes to the shared core, an error in exec to the descriptor.
 */
#include "module_support.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bundled_names.hpp"
#include "kernels/kernel_choice.hpp"

namespace corvid::bundled {
namespace {

// Covers ASCII letters alone and ignores the locale, unlike toupper; other bytes pass through
// unchanged.
char upperCased(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

bool sameNameIgnoringCase(const char *name, const char *upperCaseName) noexcept {
    for (; *name != '\0' && *upperCaseName != '\0'; ++name, ++upperCaseName) {
        if (upperCased(*name) != *upperCaseName) {
            return false;
        }
    }
    // The loop stops when either name ends, so only two NULs here mean equality: "ucs" against
    // "UCS-2" compares NUL with '-' and fails.
    return *name == *upperCaseName;
}

bool upperCaseInto(const char *name, char *buffer, std::size_t size) noexcept {
    for (std::size_t i = 0; i < size; ++i) {
        buffer[i] = upperCased(name[i]);
        // Tested after the copy, so a true result leaves the buffer terminated. With 64 bytes, a
        // name of 63 characters fits; one of 64 returns false with no NUL written.
        if (name[i] == '\0') {
            return true;
        }
    }
    return false;
}

bool namesUcs2(const char *name) noexcept {
    if (*name == '\0') {
        return true;
    }
    for (std::size_t i = 0; i < ucs2NameCount; ++i) {
        if (sameNameIgnoringCase(name, ucs2Names[i])) {
            return true;
        }
    }
    return false;
}

const FamilySpelling *findFamilySpelling(const char *name) noexcept {
    char upper[longestSpelling + 1];
    if (!upperCaseInto(name, upper, sizeof upper)) {
        return nullptr;
    }
    const FamilySpelling *const end = familySpellings + familySpellingCount;
    // The search needs the upper-cased key, because the table is in byte order. It yields the
    // first entry not below the key, which may be a different name, hence the comparison that
    // follows.
    const FamilySpelling *const found =
        std::lower_bound(familySpellings, end, upper, [](const FamilySpelling &entry, const char *key) {
            return std::strcmp(entry.name, key) < 0;
        });
    return found != end && std::strcmp(found->name, upper) == 0 ? found : nullptr;
}

bool namesUtf8(const char *name) noexcept {
    const FamilySpelling *spelling = findFamilySpelling(name);
    return spelling != nullptr && std::strcmp(spelling->canonical, "UTF-8") == 0;
}

ConversionSides sidesOf(const char *tocode, const char *fromcode) noexcept {
    if (tocode == nullptr || fromcode == nullptr) {
        return {};
    }
    const bool targetIsUcs2 = namesUcs2(tocode);
    const bool sourceIsUcs2 = namesUcs2(fromcode);
    if (targetIsUcs2 == sourceIsUcs2) {
        return {};
    }
    // For target "" and source "ISO8859-1" this gives {"ISO8859-1", true}. The name is the
    // caller's pointer, not a copy.
    return targetIsUcs2 ? ConversionSides{fromcode, true} : ConversionSides{tocode, false};
}

ConversionDescriptor *failInit(ConverterCore *core, std::int32_t error) noexcept {
    // One core serves every thread that opens a conversion: the store is
    // atomic so that two failing opens at once do not race on the field.
    __atomic_store_n(&core->header.error, error, __ATOMIC_RELAXED);
    return nullptr;
}

ConverterHeader descriptorHeader(const ConverterCore &core, ConverterExecOperation exec) noexcept {
    // Field by field rather than a copy of the whole header, which would
    // read `error` while another thread's failing init stores it.
    ConverterHeader header{};
    header.kind = core.header.kind;
    header.magic = core.header.magic;
    header.version = core.header.version;
    header.size = core.header.size;
    header.init = nullptr; // never called through a descriptor
    header.exec = exec;
    header.close = core.header.close;
    header.error = 0;
    return header;
}

// Initialization of a function's static runs once even when several threads arrive together, so no
// lock is needed.
std::string_view kernelSetting() noexcept {
    // A module has no copy of the environment of its own; the setting is
    // read before any descriptor of this module is built, and kept.
    static const std::string_view setting = [] {
        const char *value = std::getenv(kernels::kernelSettingName);
        return value != nullptr ? std::string_view(value) : std::string_view{};
    }();
    return setting;
}

ExecStart startExec(char **inbuf, std::uint32_t *inbytesleft, char **outbuf, std::uint32_t *outbytesleft,
                    ExecArguments &arguments) noexcept {
    if (inbuf == nullptr || *inbuf == nullptr) {
        return ExecStart::reset;
    }
    // The counts and `outbuf` are tested before they are dereferenced. A null *outbuf passes when
    // the room is 0, as nothing can then be written through it.
    if (inbytesleft == nullptr || outbuf == nullptr || outbytesleft == nullptr ||
        (*outbuf == nullptr && *outbytesleft != 0)) {
        return ExecStart::invalid;
    }
    arguments.in = reinterpret_cast<const std::uint8_t *>(*inbuf);
    arguments.inEnd = arguments.in + *inbytesleft;
    arguments.out = reinterpret_cast<std::uint8_t *>(*outbuf);
    arguments.outSpace = *outbytesleft;
    return ExecStart::convert;
}

std::int32_t finishExec(ConversionDescriptor *cd, const ExecArguments &arguments, char **inbuf,
                        std::uint32_t *inbytesleft, char **outbuf, std::uint32_t *outbytesleft,
                        std::int32_t error) noexcept {
    // Needs a call for which beginExec returned true: *inbuf and *outbuf still hold the starting
    // positions. If `in` has moved 6 bytes and 10 were left, *inbuf advances by 6 and 4 remain.
    const auto consumed = static_cast<std::uint32_t>(arguments.in - reinterpret_cast<const std::uint8_t *>(*inbuf));
    const auto written = static_cast<std::uint32_t>(arguments.out - reinterpret_cast<std::uint8_t *>(*outbuf));
    *inbuf += consumed;
    *inbytesleft -= consumed;
    *outbuf += written;
    *outbytesleft -= written;
    // Progress is already written back, so after an error the caller's pointers show where the
    // call stopped. Success leaves any earlier header.error in place.
    if (error != 0) {
        cd->header.error = error;
        return -1;
    }
    return 0;
}

bool beginExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
               std::uint32_t *outbytesleft, ExecArguments &call, std::int32_t &result) noexcept {
    result = -1;
    // Must come before the switch, whose invalid case writes into the descriptor.
    if (cd == nullptr) {
        return false;
    }
    switch (startExec(inbuf, inbytesleft, outbuf, outbytesleft, call)) {
    case ExecStart::convert:
        return true;
    case ExecStart::reset:
        result = 0;
        return false;
    case ExecStart::invalid:
        cd->header.error = CORVID_EINVAL;
        return false;
    }
    return false;
}

bool buffersOverlap(const ExecArguments &call) noexcept {
    // Compared as integers, since ordering pointers into unrelated buffers with < is unspecified
    // in C++.
    const auto inStart = reinterpret_cast<std::uintptr_t>(call.in);
    const auto inStop = reinterpret_cast<std::uintptr_t>(call.inEnd);
    const auto outStart = reinterpret_cast<std::uintptr_t>(call.out);
    const auto outStop = outStart + call.outSpace;
    // Both ranges exclude their end, so buffers that merely touch do not overlap: input 100 to 110
    // with output from 110 gives false, with output from 109 and room 1 true.
    return inStart < outStop && outStart < inStop;
}

} // namespace corvid::bundled
