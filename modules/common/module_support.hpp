// What both bundled modules need around their conversion loops: telling
// the UCS-2 side of a conversion from the other, naming codesets in any
// letter case, and building descriptors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvid/converter.h"

namespace corvid::bundled {

// Names compare in any letter case: the caller's spelling reaches init
// unchanged, while the lists hold upper case.
bool sameNameIgnoringCase(const char *name, const char *upperCaseName) noexcept;

// Upper-cases ASCII letters of `name` into `buffer`; false when the name
// (with its NUL) does not fit, and then it matches no known name anyway
// (the generator lists no spelling longer than longestSpelling).
bool upperCaseInto(const char *name, char *buffer, std::size_t size) noexcept;
inline constexpr std::size_t longestSpelling = 63;

// The library hands a UCS-2 side to init as empty text; a module reached
// through an alias may also see a UCS-2 name itself.
bool namesUcs2(const char *name) noexcept;

// The codeset, among those the module families serve without a charmap,
// that `name` spells in any letter case; null when none.
struct FamilySpelling;
const FamilySpelling *findFamilySpelling(const char *name) noexcept;

// Any spelling of UTF-8 the generator listed, in any letter case.
bool namesUtf8(const char *name) noexcept;

// Which side of an init is not UCS-2: null when both or neither are.
struct ConversionSides {
    const char *otherName = nullptr;
    bool otherIsSource = false;
};
ConversionSides sidesOf(const char *tocode, const char *fromcode) noexcept;

// Records the error in the core and gives init's failure result. A
// successful init leaves the core untouched: it is shared by every open.
ConversionDescriptor *failInit(ConverterCore *core, std::int32_t error) noexcept;

// The header of a new descriptor of `core`: the core's kind, magic,
// version, size and close, the given exec, no init, no error. The core's
// own `error` is never read: threads whose init fails store it at the same
// time (failInit), and a descriptor starts without one anyway. Every
// bundled module's init builds its descriptors' headers here.
ConverterHeader descriptorHeader(const ConverterCore &core, ConverterExecOperation exec) noexcept;

// The CORVID_KERNEL setting of the process's environment, read once, at
// the first call (empty when unset): the name of the kernel every module's
// choice prefers (kernels/kernel_choice.hpp).
std::string_view kernelSetting() noexcept;

// The pointers and counts of one exec call, checked once at its start.
struct ExecArguments {
    const std::uint8_t *in;
    const std::uint8_t *inEnd;
    std::uint8_t *out;
    std::size_t outSpace;
};

enum class ExecStart { convert, reset, invalid };

// A null `inbuf` (or *inbuf) is a reset; a null count or output pointer
// with work to do is refused rather than dereferenced.
ExecStart startExec(char **inbuf, std::uint32_t *inbytesleft, char **outbuf, std::uint32_t *outbytesleft,
                    ExecArguments &arguments) noexcept;

// Opens every exec call: true when there is work to convert. Otherwise the
// call returns `result`: -1 for a null descriptor, 0 for a reset, and -1
// with EINVAL stored in the descriptor for arguments it cannot use.
bool beginExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft, char **outbuf,
               std::uint32_t *outbytesleft, ExecArguments &call, std::int32_t &result) noexcept;

// True when the call's output room overlaps its input. Such a call (in
// place, or into its own input) runs the per-character loop alone: a fast
// path reads ahead of what it writes, which would change what it reads.
bool buffersOverlap(const ExecArguments &call) noexcept;

// Writes back how far the call got; stores `error` and gives -1 when it is
// non-zero, else 0. The one exit of every exec.
std::int32_t finishExec(ConversionDescriptor *cd, const ExecArguments &arguments, char **inbuf,
                        std::uint32_t *inbytesleft, char **outbuf, std::uint32_t *outbytesleft,
                        std::int32_t error) noexcept;

} // namespace corvid::bundled
