// The Unicode module: UTF-8, UTF-16, UTF-32, UCS-2 (big-endian, the
// library's own little-endian form, and with a byte-order mark as glibc's
// UNICODE), UCS-4, UTF-7 and IMAP's UTF-7, converted directly
// between every two of them, so that characters beyond U+FFFF pass through,
// and each to and from UCS-2 for the chain to the single-byte codesets.
//
// init finds each side's encoding form by the caller's spelling (any letter
// case, any spelling data/codesets.txt lists for the family) or as UCS-2
// (empty text, or a UCS-2 name); the descriptor carries the exec of the
// pair (unicode_exec.hpp), the state of both sides, and the pair's fast
// paths of the kernel entry chosen for the process (unicode_kernels.hpp).
#include <cstdlib>
#include <cstring>
#include <optional>

#include "bundled_names.hpp"
#include "corvid/converter.h"
#include "module_support.hpp"
#include "unicode_exec.hpp"

namespace corvid::bundled::unicode {
namespace {

std::int32_t CORVID_CALL closeDescriptor(ConversionDescriptor *cd) {
    std::free(cd);
    return 0;
}

std::optional<Form> formOf(const char *name) noexcept {
    if (namesUcs2(name)) {
        return Form::ucs2;
    }
    const FamilySpelling *spelling = findFamilySpelling(name);
    if (spelling == nullptr ||
        (std::strcmp(spelling->family, CORVID_MODULE_FAMILY) != 0 && std::strcmp(spelling->pairs, CORVID_MODULE_FAMILY) != 0)) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < formCount; ++i) {
        if (formNames[i] == spelling->canonical) {
            return static_cast<Form>(i);
        }
    }
    for (const FormAlias &alias : formAliases) {
        if (alias.canonical == spelling->canonical) {
            return alias.form;
        }
    }
    return std::nullopt;
}

ConversionDescriptor *CORVID_CALL initConversion(ConverterCore *core, const char *tocode, const char *fromcode);

ConverterCore unicodeCore = {{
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
    if (tocode == nullptr || fromcode == nullptr) {
        return failInit(core, CORVID_EINVAL);
    }
    const std::optional<Form> to = formOf(tocode);
    const std::optional<Form> from = formOf(fromcode);
    // UCS-2 to UCS-2 is no conversion the library asks a module for, but
    // UCS2 (a name of the same bytes) to UCS-2 is one it may.
    if (!to || !from || (*to == Form::ucs2 && *from == Form::ucs2 && namesUcs2(tocode) && namesUcs2(fromcode))) {
        return failInit(core, CORVID_EINVAL);
    }
    auto *descriptor = static_cast<UnicodeDescriptor *>(std::malloc(sizeof(UnicodeDescriptor)));
    if (descriptor == nullptr) {
        return failInit(core, CORVID_ENOMEM);
    }
    descriptor->base.header = descriptorHeader(*core, execFor(*from, *to));
    startDescriptor(*descriptor, *from, *to, chosenUnicodeKernels().kernels);
    return &descriptor->base;
}

} // namespace
} // namespace corvid::bundled::unicode

extern "C" CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) { return &corvid::bundled::unicode::unicodeCore; }
