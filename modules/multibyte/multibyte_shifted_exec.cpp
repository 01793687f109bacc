/*
 * Builds a compile-time table of the SO/SI exec templates, instantiated per Unicode form, from
 * which callers get a plain function pointer.
 */
#include "multibyte_shifted_exec.hpp"

#include <array>
#include <utility>

namespace corvid::bundled::multibyte {
namespace {

template <std::size_t... forms>
constexpr auto shiftedExecTable(std::index_sequence<forms...>) noexcept {
    // Row 0 writes the codeset and row 1 reads it, matching shiftedExecFor's index; columns follow
    // Form's numeric values from 0.
    return std::array<std::array<ConverterExecOperation, unicode::formCount>, 2>{{
        {&shiftedEncodeFrom<static_cast<Form>(forms)>...},
        {&shiftedDecodeInto<static_cast<Form>(forms)>...},
    }};
}

} // namespace

ConverterExecOperation shiftedExecFor(Form form, bool decoding) noexcept {
    static constexpr auto table = shiftedExecTable(std::make_index_sequence<unicode::formCount>{});
    return table[decoding ? 1 : 0][static_cast<std::size_t>(form)];
}

} // namespace corvid::bundled::multibyte
