/*
 * Looks up a longest-match codeset by its canonical name and picks, from a table built at compile
 * time, the exec operation that initConversion stores in the descriptor.
 */
#include "multibyte_longest.hpp"

#include <array>
#include <cstring>
#include <utility>

namespace corvid::bundled::multibyte {
namespace {

template <std::size_t... forms>
constexpr auto longestExecTable(std::index_sequence<forms...>) noexcept {
    // Row 0 writes the codeset and row 1 reads it, matching the index in longestExecFor; columns
    // follow the numeric values of Form.
    return std::array<std::array<ConverterExecOperation, unicode::formCount>, 2>{{
        {&longestEncodeFrom<static_cast<Form>(forms)>...},
        {&longestDecodeInto<static_cast<Form>(forms)>...},
    }};
}

} // namespace

const LongestMatchCodeset *findLongestMatchCodeset(const char *canonical) noexcept {
    for (std::size_t i = 0; i < longestMatchCodesetCount; ++i) {
        if (std::strcmp(longestMatchCodesets[i].canonical, canonical) == 0) {
            return &longestMatchCodesets[i];
        }
    }
    // Not a failure in itself: codesetOf then tries the name with findMultiByteCodeset.
    return nullptr;
}

ConverterExecOperation longestExecFor(Form form, bool decoding) noexcept {
    static constexpr auto table = longestExecTable(std::make_index_sequence<unicode::formCount>{});
    return table[decoding ? 1 : 0][static_cast<std::size_t>(form)];
}

} // namespace corvid::bundled::multibyte
