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
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "corvid/converter.h"
#include "module_support.hpp"
#include "singlebyte_exec.hpp"
#include "singlebyte_kernels.hpp"
#include "singlebyte_tables.hpp"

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
    /* version */ CORVID_CONVERTER_VERSION, // bit 0 clear: no target with a modifier reaches init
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
    descriptor->base.header = core->header;
    descriptor->base.header.init = nullptr;
    const SingleByteKernels &kernels = chosenSingleByteKernels().kernels;
    descriptor->base.header.exec = pair.toUtf8 ? kernels.toUtf8Exec : kernels.fromUtf8Exec;
    descriptor->base.header.error = 0;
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
    const ConversionSides sides = sidesOf(tocode, fromcode);
    const SingleByteCodeset *codeset = sides.otherName != nullptr ? findCodeset(sides.otherName) : nullptr;
    if (codeset == nullptr) {
        return failInit(core, CORVID_EINVAL);
    }
    auto *descriptor = static_cast<SingleByteDescriptor *>(std::malloc(sizeof(SingleByteDescriptor)));
    if (descriptor == nullptr) {
        return failInit(core, CORVID_ENOMEM);
    }
    descriptor->base.header = core->header;
    descriptor->base.header.init = nullptr;
    const SingleByteKernels &kernels = chosenSingleByteKernels().kernels;
    descriptor->base.header.exec = sides.otherIsSource ? kernels.decodeExec : kernels.encodeExec;
    descriptor->base.header.error = 0;
    descriptor->codeset = codeset;
    return &descriptor->base;
}

} // namespace
} // namespace corvid::bundled

extern "C" CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) { return &corvid::bundled::singleByteCore; }
