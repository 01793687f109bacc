// The UTF-8 module: UTF-8 to and from UCS-2 (little-endian, two bytes per
// character, no byte-order mark). UCS-2 covers U+0000..U+FFFF without the
// surrogates, so a UTF-8 sequence for a surrogate or for a character above
// U+FFFF, like an overlong or malformed one, is refused with EILSEQ.
//
// Where the input ends inside a sequence, the call stops before it with
// EINVAL, so that a caller which reads its input in pieces can add the next
// piece. As glibc does, that holds when every byte after the lead byte is
// a continuation byte, even when their values could never complete a valid
// sequence (E0 80, or a lead byte F5..FD): the next call, with more input,
// reports EILSEQ at the same place. A lead byte that can begin no sequence
// (80..C1, FE, FF) is EILSEQ at once.
//
// utf8_steps.hpp holds those rules as per-character loops; a fast path
// chosen for the CPU (utf8_kernels.hpp) converts plainly valid text ahead
// of them and leaves them every error and every call's tail.
#include <cstdlib>
#include <cstring>

#include "bundled_names.hpp"
#include "corvid/converter.h"
#include "module_support.hpp"
#include "utf8_kernels.hpp"

namespace corvid::bundled {
namespace {

std::int32_t CORVID_CALL closeDescriptor(ConversionDescriptor *cd) {
    std::free(cd);
    return 0;
}

bool namesUtf8(const char *name) noexcept {
    const FamilySpelling *spelling = findFamilySpelling(name);
    return spelling != nullptr && std::strcmp(spelling->family, CORVID_MODULE_FAMILY) == 0;
}

ConversionDescriptor *CORVID_CALL initConversion(ConverterCore *core, const char *tocode, const char *fromcode);

ConverterCore utf8Core = {{
    /* kind    */ CORVID_CONVERTER_KIND,
    /* magic   */ CORVID_CONVERTER_MAGIC,
    /* version */ CORVID_CONVERTER_VERSION, // bit 0 clear: no target with a modifier reaches init
    /* size    */ sizeof(ConverterHeader),
    /* init    */ initConversion,
    /* exec    */ nullptr, // chosen per descriptor
    /* close   */ closeDescriptor,
    /* error   */ 0,
}};

ConversionDescriptor *CORVID_CALL initConversion(ConverterCore *core, const char *tocode, const char *fromcode) {
    const ConversionSides sides = sidesOf(tocode, fromcode);
    if (sides.otherName == nullptr || !namesUtf8(sides.otherName)) {
        return failInit(core, CORVID_EINVAL);
    }
    auto *descriptor = static_cast<ConversionDescriptor *>(std::malloc(sizeof(ConversionDescriptor)));
    if (descriptor == nullptr) {
        return failInit(core, CORVID_ENOMEM);
    }
    const Utf8Execs &execs = chosenUtf8Execs().kernels;
    descriptor->header = descriptorHeader(*core, sides.otherIsSource ? execs.decode : execs.encode);
    return descriptor;
}

} // namespace
} // namespace corvid::bundled

extern "C" CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) { return &corvid::bundled::utf8Core; }
