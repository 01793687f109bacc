// The fast paths of the UTF-8 module and the choice among them. Each set
// lives in its own file whose functions carry their instruction set as a
// target attribute, so the rest of the module stays baseline; the choice is
// made once per process, in utf8_kernel_choice.cpp, from what the CPU
// reports.
#pragma once

#include <cstddef>

#include "corvid/converter.h"
#include "module_support.hpp"

namespace corvid::bundled {

// Converts a prefix of the call's input, advancing its pointers and
// lowering its room: only characters that the plain step would convert
// without an error, and only as many as fit. It may stop anywhere between
// two characters (a fast path that converts nothing is valid), and it may
// write anything into the room past what it converts.
using Utf8FastPath = void (*)(ExecArguments &call) noexcept;

#if defined(__x86_64__)
namespace x86 {

// AVX2: 32 bytes of UTF-8, or 16 UCS-2 characters, a step.
void decodeAvx2(ExecArguments &call) noexcept;
void encodeAvx2(ExecArguments &call) noexcept;

} // namespace x86
#endif

namespace portable {

// Any host: eight characters a step in plain C++.
void decodePortable(ExecArguments &call) noexcept;
void encodePortable(ExecArguments &call) noexcept;

} // namespace portable

// One fast path in both directions (UTF-8 to UCS-2 and back), and the
// exec operations built around it.
struct Utf8Execs {
    const char *name;
    Utf8FastPath decodeFastPath;
    Utf8FastPath encodeFastPath;
    ConverterExecOperation decode;
    ConverterExecOperation encode;
};

inline constexpr std::size_t maxUtf8Execs = 4;

struct Utf8ExecList {
    Utf8Execs entries[maxUtf8Execs];
    std::size_t count = 0;
};

// What this process's descriptors run: the first fast path of the list
// that the CPU can run.
const Utf8Execs &chosenUtf8Execs() noexcept;

// Every fast path the CPU can run, best first, for the tests; the last
// entry is the plain loop alone.
Utf8ExecList availableUtf8Execs() noexcept;

// The plain loop with no fast path: the reference for every other.
Utf8Execs plainUtf8Execs() noexcept;

} // namespace corvid::bundled
