/*
 * Looks up the ISO-2022-JP-3 exec operation for a Unicode form and a direction in a table of
 * template instances built at compile time.
 */
#include "multibyte_iso2022jp3_exec.hpp"

#include <array>
#include <utility>

namespace corvid::bundled::multibyte {
namespace {

template <std::size_t... forms>
constexpr auto jp3ExecTable(std::index_sequence<forms...>) noexcept {
    // Row 0 encodes, row 1 decodes; column n is instantiated for the Form of value n.
    return std::array<std::array<ConverterExecOperation, unicode::formCount>, 2>{{
        {&jp3EncodeFrom<static_cast<Form>(forms)>...},
        {&jp3DecodeInto<static_cast<Form>(forms)>...},
    }};
}

} // namespace

ConverterExecOperation jp3ExecFor(Form form, bool decoding) noexcept {
    static constexpr auto table = jp3ExecTable(std::make_index_sequence<unicode::formCount>{});
    // The index is unchecked: form must be below formCount.
    return table[decoding ? 1 : 0][static_cast<std::size_t>(form)];
}

} // namespace corvid::bundled::multibyte
