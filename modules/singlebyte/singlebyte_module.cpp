// The single-byte module: every single-byte charmap of the system, to and
// from UCS-2 (little-endian, two bytes per character, no byte-order mark),
// and to and from UTF-8 directly (singlebyte_direct.hpp), which the module
// alias list sends here ahead of the chain through UCS-2.
// The tables come from singlebyte_tables.hpp, generated at build time.
//
// One core serves every codeset: init finds the codeset by the name the
// caller gave (any letter case, any spelling the generator listed) and
// builds a descriptor for one direction. Neither direction keeps state
// between calls, so a reset has nothing to do. The exec operations, and
// the kernels they run, are in singlebyte_exec.hpp and the kernel files.
//
// The core accepts a target with a modifier: the writing direction
// (UCS-2 -> codeset) takes "@translit", "@ignore" or both
// (singlebyte_modifier_exec.hpp); every other modifier, and any modifier
// on the reading direction, is refused with EINVAL.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "corvid/converter.h"
#include "module_support.hpp"
#include "singlebyte_exec.hpp"
#include "singlebyte_kernels.hpp"
#include "singlebyte_modifier_exec.hpp"
#include "singlebyte_tables.hpp"
#include "transliteration.hpp"

namespace corvid::bundled {
namespace {

std::int32_t CORVID_CALL closeDescriptor(ConversionDescriptor *cd) {
    std::free(cd);
    return 0;
}

const SingleByteCodeset *findCodeset(const char *name) noexcept {
    char upper[longestSpelling + 1];
    if (!upperCaseInto(name, upper, sizeof upper)) {
        return nullptr;
    }
    const CodesetName *const begin = singleByteNames;
    const CodesetName *const end = singleByteNames + singleByteNameCount;
    const CodesetName *const found = std::lower_bound(
        begin, end, upper, [](const CodesetName &entry, const char *key) { return std::strcmp(entry.name, key) < 0; });
    if (found == end || std::strcmp(found->name, upper) != 0) {
        return nullptr;
    }
    return &singleByteCodesets[found->codeset];
}

ConversionDescriptor *CORVID_CALL initConversion(ConverterCore *core, const char *tocode, const char *fromcode);

ConverterCore singleByteCore = {{
    /* kind    */ CORVID_CONVERTER_KIND,
    /* magic   */ CORVID_CONVERTER_MAGIC,
    /* version */ CORVID_CONVERTER_VERSION | CORVID_ACCEPTS_MODIFIER, // init judges the modifier
    /* size    */ sizeof(ConverterHeader),
    /* init    */ initConversion,
    /* exec    */ nullptr, // chosen per descriptor
    /* close   */ closeDescriptor,
    /* error   */ 0,
}};

// A codeset and UTF-8, in either direction: converted in one pass.
struct DirectPair {
    const SingleByteCodeset *codeset = nullptr; // null: not such a pair
    bool toUtf8 = false;
};

DirectPair directPairOf(const char *tocode, const char *fromcode) noexcept {
    if (namesUtf8(tocode)) {
        return {findCodeset(fromcode), true};
    }
    if (namesUtf8(fromcode)) {
        return {findCodeset(tocode), false};
    }
    return {};
}

ConversionDescriptor *initDirect(ConverterCore *core, const DirectPair &pair) noexcept {
    auto *descriptor = static_cast<DirectDescriptor *>(std::malloc(sizeof(DirectDescriptor)));
    if (descriptor == nullptr) {
        return failInit(core, CORVID_ENOMEM);
    }
    const SingleByteKernels &kernels = chosenSingleByteKernels().kernels;
    descriptor->base.header = descriptorHeader(*core, pair.toUtf8 ? kernels.toUtf8Exec : kernels.fromUtf8Exec);
    buildDirectTables(descriptor->tables, *pair.codeset);
    return &descriptor->base;
}

ConversionDescriptor *CORVID_CALL initConversion(ConverterCore *core, const char *tocode, const char *fromcode) {
    if (tocode == nullptr || fromcode == nullptr) {
        return failInit(core, CORVID_EINVAL);
    }
    if (const DirectPair pair = directPairOf(tocode, fromcode); pair.codeset != nullptr) {
        return initDirect(core, pair);
    }
    // The target without its modifier: "ASCII@translit" names ASCII, and
    // "@ignore" alone (a UCS-2 target) names UCS-2.
    const char *const modifier = std::strchr(tocode, '@');
    char target[longestSpelling + 1];
    const std::size_t targetLength = modifier != nullptr ? static_cast<std::size_t>(modifier - tocode) : std::strlen(tocode);
    if (targetLength >= sizeof target) {
        return failInit(core, CORVID_EINVAL);
    }
    std::memcpy(target, tocode, targetLength);
    target[targetLength] = '\0';
    const ConversionSides sides = sidesOf(target, fromcode);
    const SingleByteCodeset *codeset = sides.otherName != nullptr ? findCodeset(sides.otherName) : nullptr;
    unsigned modifiers = 0;
    if (codeset == nullptr ||
        (modifier != nullptr && (sides.otherIsSource || !readEncoderModifier(modifier, modifiers)))) {
        return failInit(core, CORVID_EINVAL);
    }
    auto *descriptor = static_cast<SingleByteDescriptor *>(std::malloc(sizeof(SingleByteDescriptor)));
    if (descriptor == nullptr) {
        return failInit(core, CORVID_ENOMEM);
    }
    const SingleByteKernels &kernels = chosenSingleByteKernels().kernels;
    descriptor->base.header = descriptorHeader(*core, sides.otherIsSource ? kernels.decodeExec
                                                      : modifiers != 0    ? encodeWithModifiersExec
                                                                          : kernels.encodeExec);
    descriptor->codeset = codeset;
    descriptor->modifiers = modifiers;
    return &descriptor->base;
}

} // namespace
} // namespace corvid::bundled

extern "C" CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) { return &corvid::bundled::singleByteCore; }
