// The AVX2 fast paths of the direct conversions: 32 bytes of ASCII a step
// in one load and one store; a step that holds any other byte goes through
// the word loops of the portable paths (singlebyte_direct.hpp), and the
// last bytes one by one.
#include "singlebyte_direct.hpp"
#include "singlebyte_kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#define CORVID_AVX2_CODE [[gnu::target("avx2,popcnt")]]

namespace corvid::bundled::x86 {
namespace {

constexpr std::size_t vectorBytes = 32;

// A vector of ASCII copied as it is: false, with nothing copied, when the
// 32 bytes at call.in hold another byte. Needs 32 bytes on both sides.
CORVID_AVX2_CODE inline bool copyAsciiVector(ExecArguments &call) noexcept {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(call.in));
    if (_mm256_movemask_epi8(bytes) != 0) {
        return false;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(call.out), bytes);
    call.in += vectorBytes;
    call.out += vectorBytes;
    call.outSpace -= vectorBytes;
    return true;
}

template <bool (*words)(const DirectTables &, ExecArguments &, std::size_t) noexcept,
          bool (*one)(const DirectTables &, ExecArguments &) noexcept>
CORVID_AVX2_CODE inline void convert(const DirectTables &tables, ExecArguments &call) noexcept {
    const bool keepsAscii = tables.codeset->asciiCompatible;
    while (static_cast<std::size_t>(call.inEnd - call.in) >= vectorBytes && call.outSpace >= vectorBytes) {
        if (keepsAscii && copyAsciiVector(call)) {
            continue;
        }
        const std::uint8_t *const before = call.in;
        if (!words(tables, call, vectorBytes) || call.in == before) {
            return; // a stop, or too little room for a word step: the plain steps go on
        }
    }
    if (!words(tables, call, static_cast<std::size_t>(call.inEnd - call.in))) {
        return;
    }
    while (call.in < call.inEnd && one(tables, call)) {
    }
}

} // namespace

// On a copy of the call's pointers: stores through call.out could reach
// `call` itself as far as the compiler knows, and would make it reload the
// pointers after every byte.
CORVID_AVX2_CODE void toUtf8Avx2(const DirectTables &tables, ExecArguments &call) noexcept {
    ExecArguments local = call;
    convert<expandWords, expandOne>(tables, local);
    call = local;
}

CORVID_AVX2_CODE void fromUtf8Avx2(const DirectTables &tables, ExecArguments &call) noexcept {
    ExecArguments local = call;
    convert<narrowWords, narrowOne>(tables, local);
    call = local;
}

} // namespace corvid::bundled::x86

#undef CORVID_AVX2_CODE

#endif
