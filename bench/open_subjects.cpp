/*
 * Holds the fixed list of opens to be measured and looks them up by key. Each entry pairs an
 * opener with the closer for its kind of handle, so a caller can run subject.close(subject.open())
 * without knowing which library is behind it.
 */
#include "open_subjects.hpp"

#include "conversions.hpp"

namespace corvid::bench {
namespace {

// The openers take the target codeset first, then the source, the reverse of the labels. The
// lambdas capture nothing, which lets them convert to plain function pointers. The ratio list in
// runOpenFigures names some of these keys, so a renamed key has to change there as well.
constexpr OpenSubject subjects[] = {
    {"corvid-table", "corvid table, ISO8859-1 -> ISO8859-15",
     [] { return openCorvidHandle("ISO8859-15", "ISO8859-1"); }, closeCorvidHandle, false, false},
    {"corvid-module", "corvid module, CP1252 -> UCS-2 (through the module alias list)",
     [] { return openCorvidHandle("UCS-2", "CP1252"); }, closeCorvidHandle, true, false},
    {"corvid-direct", "corvid module, CP1252 -> UTF-8 (the single-byte module, direct)",
     [] { return openCorvidHandle("UTF-8", "CP1252"); }, closeCorvidHandle, true, false},
    {"corvid-chain", "corvid chain, CP1252 -> MACINTOSH through UCS-2",
     [] { return openCorvidHandle("MACINTOSH", "CP1252"); }, closeCorvidHandle, true, false},
    {"glibc-table", "glibc iconv_open, ISO-8859-1 -> ISO-8859-15",
     [] { return openGlibcHandle("ISO-8859-15", "ISO-8859-1"); }, closeGlibcHandle, false, false},
    {"glibc-module", "glibc iconv_open, CP1252 -> UCS-2LE", [] { return openGlibcHandle("UCS-2LE", "CP1252"); },
     closeGlibcHandle, false, false},
    {"glibc-utf8", "glibc iconv_open, CP1252 -> UTF-8", [] { return openGlibcHandle("UTF-8", "CP1252"); },
     closeGlibcHandle, false, false},
    {"glibc-chain", "glibc iconv_open, CP1252 -> MACINTOSH", [] { return openGlibcHandle("MACINTOSH", "CP1252"); },
     closeGlibcHandle, false, false},
    {"icu-table", "ICU ucnv_open x2, ISO-8859-1 + ISO-8859-15",
     [] { return openIcuHandles("ISO-8859-15", "ISO-8859-1"); }, closeIcuHandles, false, true},
    {"icu-utf8", "ICU ucnv_open x2, windows-1252 + UTF-8", [] { return openIcuHandles("UTF-8", "windows-1252"); },
     closeIcuHandles, false, true},
};

} // namespace

std::span<const OpenSubject> openSubjects() { return subjects; }

// Compares the text of the keys, not their addresses; an unknown key gives nullptr.
const OpenSubject *findOpenSubject(std::string_view key) {
    for (const OpenSubject &subject : subjects) {
        if (key == subject.key) {
            return &subject;
        }
    }
    return nullptr;
}

} // namespace corvid::bench
