// The multi-byte module: the Japanese, Chinese and Korean codesets of
// data/codesets.txt (and those of a diacritic and a letter, TCVN5712-1
// and TSCII), each to and from UCS-2 (little-endian, no byte-order
// mark) and directly to and from every encoding form of the Unicode family
// (UTF-8, UTF-16, UTF-32, UCS-4, UTF-7 ...), so that the characters of
// GB18030, BIG5-HKSCS and EUC-TW beyond U+FFFF survive when the other side
// can hold them.
//
// init finds the multi-byte side by the caller's spelling (any letter
// case, any spelling the generator listed for the family), and the other
// side as UCS-2 (empty text, or a UCS-2 name) or by the canonical name of
// a Unicode form.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "bundled_names.hpp"
#include "corvid/converter.h"
#include "module_support.hpp"
#include "multibyte_combining_exec.hpp"
#include "multibyte_exec.hpp"
#include "multibyte_iso2022jp3_exec.hpp"
#include "multibyte_shifted_exec.hpp"
#include "multibyte_longest.hpp"

namespace corvid::bundled::multibyte {
namespace {

std::int32_t CORVID_CALL closeDescriptor(ConversionDescriptor *cd) {
    std::free(cd);
    return 0;
}

struct Side {
    const MultiByteCodeset *tables = nullptr;
    Iso2022 iso2022 = Iso2022::none;
    const MultiByteCodeset *jisX0208 = nullptr; // ISO-2022-JP-3 only: the tables of EUC-JP beside those of EUC-JISX0213
    const LongestMatchCodeset *longestMatch = nullptr;

    bool found() const noexcept { return tables != nullptr || longestMatch != nullptr; }
};

// A codeset of the family; the stateful ones run over the tables of their
// EUC counterpart.
Side codesetOf(const char *name) noexcept {
    const FamilySpelling *spelling = findFamilySpelling(name);
    if (spelling == nullptr || std::strcmp(spelling->family, CORVID_MODULE_FAMILY) != 0) {
        return {};
    }
    if (std::strcmp(spelling->canonical, "ISO-2022-JP") == 0) {
        return {findMultiByteCodeset("EUC-JP"), Iso2022::jp};
    }
    if (std::strcmp(spelling->canonical, "ISO-2022-JP-3") == 0) {
        const MultiByteCodeset *jisX0213 = findMultiByteCodeset("EUC-JISX0213");
        const MultiByteCodeset *jisX0208 = findMultiByteCodeset("EUC-JP");
        return jisX0213 != nullptr && jisX0208 != nullptr ? Side{jisX0213, Iso2022::none, jisX0208} : Side{};
    }
    if (std::strcmp(spelling->canonical, "ISO-2022-KR") == 0) {
        return {findMultiByteCodeset("EUC-KR"), Iso2022::kr};
    }
    // These read and write every set through iso2022Tables().
    if (std::strcmp(spelling->canonical, "ISO-2022-JP-2") == 0) {
        return {findMultiByteCodeset("EUC-JP"), Iso2022::jp2};
    }
    if (std::strcmp(spelling->canonical, "ISO-2022-CN") == 0) {
        return {findMultiByteCodeset("EUC-TW"), Iso2022::cn};
    }
    if (std::strcmp(spelling->canonical, "ISO-2022-CN-EXT") == 0) {
        return {findMultiByteCodeset("EUC-TW"), Iso2022::cnExt};
    }
    if (const LongestMatchCodeset *longest = findLongestMatchCodeset(spelling->canonical)) {
        return {nullptr, Iso2022::none, nullptr, longest};
    }
    return {findMultiByteCodeset(spelling->canonical), Iso2022::none};
}

std::optional<Form> formOf(const char *name) noexcept {
    if (namesUcs2(name)) {
        return Form::ucs2;
    }
    const FamilySpelling *spelling = findFamilySpelling(name);
    if (spelling == nullptr) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < unicode::formCount; ++i) {
        if (unicode::formNames[i] == spelling->canonical) {
            return static_cast<Form>(i);
        }
    }
    for (const unicode::FormAlias &alias : unicode::formAliases) {
        if (alias.canonical == spelling->canonical) {
            return alias.form;
        }
    }
    return std::nullopt;
}

ConversionDescriptor *CORVID_CALL initConversion(ConverterCore *core, const char *tocode, const char *fromcode);

ConverterCore multiByteCore = {{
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
    const Side source = codesetOf(fromcode);
    const Side target = codesetOf(tocode);
    // One side is the codeset, the other a Unicode form.
    const bool decoding = source.found();
    const std::optional<Form> form = decoding ? formOf(tocode) : formOf(fromcode);
    if (source.found() == target.found() || !form) {
        return failInit(core, CORVID_EINVAL);
    }
    const Side &side = decoding ? source : target;
    if (side.jisX0208 != nullptr) {
        auto *jp3 = static_cast<Jp3Descriptor *>(std::malloc(sizeof(Jp3Descriptor)));
        if (jp3 == nullptr) {
            return failInit(core, CORVID_ENOMEM);
        }
        jp3->tables = {side.jisX0208, side.tables};
        jp3->decoderSet = Jp3Set::ascii;
        jp3->encoderSet = Jp3Set::ascii;
        jp3->held = HeldBase{};
        jp3->common.base.header = descriptorHeader(*core, jp3ExecFor(*form, decoding));
        jp3->common.codeset = side.tables;
        jp3->common.iso2022 = Iso2022::none;
        jp3->common.decoder = unicode::DecoderState{};
        jp3->common.encoder = unicode::EncoderState{};
        jp3->common.longestMatch = nullptr;
        jp3->common.heldByteCount = 0;
        jp3->common.heldCharacterCount = 0;
        jp3->common.kernels = &chosenMultiByteKernels().kernels;
        return &jp3->common.base;
    }
    // A writer of sequences of two code points looks at the mark after a
    // base, and may hold the base between calls.
    // (The SO/SI codesets write their pairs of two code points themselves.)
    const bool combines = side.longestMatch == nullptr && side.iso2022 == Iso2022::none && !decoding &&
                          !isShiftedCodeset(*side.tables) && !combinedSequencesOf(*side.tables).empty();
    auto *descriptor = static_cast<MultiByteDescriptor *>(
        std::malloc(combines ? sizeof(CombiningDescriptor) : sizeof(MultiByteDescriptor)));
    if (descriptor == nullptr) {
        return failInit(core, CORVID_ENOMEM);
    }
    if (combines) {
        reinterpret_cast<CombiningDescriptor *>(descriptor)->held = HeldBase{};
    }
    const ConverterExecOperation exec = side.longestMatch != nullptr    ? longestExecFor(*form, decoding)
                                        : side.iso2022 != Iso2022::none  ? iso2022ExecFor(*form, decoding)
                                        : isShiftedCodeset(*side.tables) ? shiftedExecFor(*form, decoding)
                                        : combines                       ? combiningEncodeFor(*form)
                                                                         : execFor(*form, decoding);
    descriptor->base.header = descriptorHeader(*core, exec);
    descriptor->codeset = side.tables;
    descriptor->longestMatch = side.longestMatch;
    descriptor->heldByteCount = 0;
    descriptor->heldCharacterCount = 0;
    descriptor->iso2022 = side.iso2022;
    descriptor->iso2022Decoder = Iso2022DecoderState{};
    descriptor->iso2022Encoder = Iso2022EncoderState{};
    descriptor->decoder = unicode::DecoderState{};
    descriptor->encoder = unicode::EncoderState{};
    descriptor->kernels = &chosenMultiByteKernels().kernels;
    return &descriptor->base;
}

} // namespace
} // namespace corvid::bundled::multibyte

extern "C" CORVID_MODULE_EXPORT void *CORVID_CALL instantiate(void) {
    return &corvid::bundled::multibyte::multiByteCore;
}
