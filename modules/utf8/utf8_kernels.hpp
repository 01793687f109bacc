// The fast paths of the UTF-8 module and the choice among them. Each set
// lives in its own file whose functions carry their instruction set as a
// target attribute, so the rest of the module stays baseline; the choice is
// made once per process, in utf8_kernel_choice.cpp.
#pragma once

#include <cstddef>

#include "corvid/converter.h"
#include "kernels/kernel_choice.hpp"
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
// exec operations built around it: one entry of the list in
// utf8_kernel_choice.cpp.
struct Utf8Execs {
    Utf8FastPath decodeFastPath = nullptr;
    Utf8FastPath encodeFastPath = nullptr;
    ConverterExecOperation decode = nullptr;
    ConverterExecOperation encode = nullptr;
};

// What this process's descriptors run: chosen once, from the list and the
// CORVID_KERNEL setting (kernels/kernel_choice.hpp).
const kernels::KernelEntry<Utf8Execs> &chosenUtf8Execs() noexcept;

// Every entry of the list this CPU runs, best first; the last is "plain",
// the per-character loop with no fast path, the reference for every other.
kernels::KernelList<Utf8Execs> utf8ExecsThatRun() noexcept;

} // namespace corvid::bundled
