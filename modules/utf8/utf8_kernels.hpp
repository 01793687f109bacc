// The fast paths of the UTF-8 module and the choice among them: the vector
// kernels it shares with the Unicode module (common/utf_kernels.hpp) and a
// portable one of its own. The choice is made once per process, in
// utf8_kernel_choice.cpp.
#pragma once

#include <cstddef>

#include "corvid/converter.h"
#include "kernels/kernel_choice.hpp"
#include "module_support.hpp"
#include "utf_kernels.hpp"

namespace corvid::bundled {

using Utf8FastPath = UtfFastPath;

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
