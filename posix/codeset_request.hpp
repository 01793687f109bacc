// The codeset names that POSIX iconv_open receives, in the form glibc
// accepts: NAME, NAME/, or NAME//SUFFIXES, where the suffixes are words
// separated by "," or "/" (empty words and unknown words ignored, blanks
// around a word ignored, any letter case), of which TRANSLIT and IGNORE
// mean something on the target. A "/" followed by anything but a second
// "/" makes the name unusable, as glibc refuses it.
#pragma once

#include <string>
#include <string_view>

namespace corvid::posix {

struct CodesetRequest {
    bool usable = false;
    std::string name; // blanks around it removed; may be empty (the locale's codeset)
    bool translit = false;
    bool ignore = false;
};

CodesetRequest readCodesetRequest(std::string_view text);

} // namespace corvid::posix
