// The portable fast paths of the direct conversions: ASCII eight bytes at
// a time where the codeset keeps ASCII, and every other character through
// the per-codeset tables (singlebyte_direct.hpp), then the last bytes one
// by one.
#include <bit>

#include "singlebyte_direct.hpp"
#include "singlebyte_kernels.hpp"

namespace corvid::bundled {

namespace {

void toUtf8On(const DirectTables &tables, ExecArguments &call) noexcept {
    // A form is stored as the low bytes of a word: on a big-endian host
    // only the one-by-one steps run.
    if (std::endian::native == std::endian::little &&
        !expandWords(tables, call, static_cast<std::size_t>(call.inEnd - call.in))) {
        return;
    }
    while (call.in < call.inEnd && expandOne(tables, call)) {
    }
}

void fromUtf8On(const DirectTables &tables, ExecArguments &call) noexcept {
    if (!narrowWords(tables, call, static_cast<std::size_t>(call.inEnd - call.in))) {
        return;
    }
    while (call.in < call.inEnd && narrowOne(tables, call)) {
    }
}

} // namespace

// On a copy of the call's pointers: stores through call.out could reach
// `call` itself as far as the compiler knows, and would make it reload the
// pointers after every byte.
void toUtf8Blocks(const DirectTables &tables, ExecArguments &call) noexcept {
    ExecArguments local = call;
    toUtf8On(tables, local);
    call = local;
}

void fromUtf8Blocks(const DirectTables &tables, ExecArguments &call) noexcept {
    ExecArguments local = call;
    fromUtf8On(tables, local);
    call = local;
}

} // namespace corvid::bundled
