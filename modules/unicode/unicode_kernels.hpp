// The fast paths of the Unicode family and the choice among them: the
// vector kernels it shares with the UTF-8 module (common/utf_kernels.hpp),
// between UTF-8 and UTF-16LE or UCS-2 (and UTF-16 once its mark is
// behind it, little-endian), ahead of the portable runs of
// unicode_plain_runs.hpp, which every pair of plain forms takes. The
// choice is made once per process, in unicode_kernel_choice.cpp.
#pragma once

#include "kernels/kernel_choice.hpp"
#include "unicode_codecs.hpp"
#include "utf_kernels.hpp"

namespace corvid::bundled::unicode {

// One entry of the list: the vector kernels (none for the portable and
// plain entries) and whether the portable runs go after them ("plain" is
// the per-character loop alone, the reference for every other entry).
struct UnicodeKernels {
    UtfKernels vectors{};
    bool plainRuns = false;
};

// The vector kernel of one ordered pair of forms; null for a pair that
// has none, whose loop then makes no call for it.
constexpr UtfFastPath vectorRunFor(Form from, Form to, const UtfKernels &vectors) noexcept {
    const bool sixteenFrom = from == Form::utf16le || from == Form::utf16;
    const bool sixteenTo = to == Form::utf16le || to == Form::utf16;
    if (from == Form::utf8) {
        return sixteenTo ? vectors.utf8ToUtf16 : to == Form::ucs2 ? vectors.utf8ToUcs2 : nullptr;
    }
    if (to == Form::utf8) {
        return sixteenFrom ? vectors.utf16ToUtf8 : from == Form::ucs2 ? vectors.ucs2ToUtf8 : nullptr;
    }
    return nullptr;
}

// What this process's descriptors run: chosen once, from the list and the
// CORVID_KERNEL setting (kernels/kernel_choice.hpp).
const kernels::KernelEntry<UnicodeKernels> &chosenUnicodeKernels() noexcept;

// Every entry of the list this CPU runs, best first, "plain" last.
kernels::KernelList<UnicodeKernels> unicodeKernelsThatRun() noexcept;

} // namespace corvid::bundled::unicode
