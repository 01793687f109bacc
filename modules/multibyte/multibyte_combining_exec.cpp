/*
 * Picks the combining writer for a source form from a table built at compile time.
 */
#include "multibyte_combining_exec.hpp"

#include <array>
#include <utility>

namespace corvid::bundled::multibyte {
namespace {

template <std::size_t... forms>
constexpr auto combiningExecTable(std::index_sequence<forms...>) noexcept {
    // Entry i is the writer for the Form of value i, so combiningEncodeFor can index by form.
    return std::array<ConverterExecOperation, unicode::formCount>{&combiningEncodeFrom<static_cast<Form>(forms)>...};
}

} // namespace

ConverterExecOperation combiningEncodeFor(Form form) noexcept {
    static constexpr auto table = combiningExecTable(std::make_index_sequence<unicode::formCount>{});
    return table[static_cast<std::size_t>(form)];
}

} // namespace corvid::bundled::multibyte
