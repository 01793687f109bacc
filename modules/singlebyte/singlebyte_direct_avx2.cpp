// The AVX2 fast paths of the direct conversions: 32 bytes of ASCII a step.
// A step that meets a byte that is not ASCII still copies the ASCII before
// it in one store, blended with what the room held past it (so nothing
// past the converted bytes changes), which makes the short runs between
// the accented letters of prose cost one step each. Every other character
// goes through the per-codeset tables as in the portable paths.
#include "singlebyte_direct.hpp"
#include "singlebyte_kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#define CORVID_AVX2_CODE [[gnu::target("avx2,popcnt")]]

namespace corvid::bundled::x86 {
namespace {

constexpr std::size_t vectorBytes = 32;

// A step of ASCII: how many bytes from call.in are ASCII, at most 32, with
// all of them copied to call.out. Needs 32 bytes on both sides.
CORVID_AVX2_CODE inline std::size_t copyAsciiVector(const ExecArguments &call) noexcept {
    auto *const out = reinterpret_cast<__m256i *>(call.out);
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(call.in));
    const auto notAscii = static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
    if (notAscii == 0) {
        _mm256_storeu_si256(out, bytes);
        return vectorBytes;
    }
    const int run = __builtin_ctz(notAscii);
    const __m256i lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                          21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i inRun = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(run)), lane);
    _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_loadu_si256(out), bytes, inRun));
    return static_cast<std::size_t>(run);
}

template <bool (*one)(const DirectTables &, ExecArguments &) noexcept>
CORVID_AVX2_CODE inline void convert(const DirectTables &tables, ExecArguments &call) noexcept {
    const bool keepsAscii = tables.codeset->asciiCompatible;
    while (call.in < call.inEnd) {
        if (keepsAscii && static_cast<std::size_t>(call.inEnd - call.in) >= vectorBytes &&
            call.outSpace >= vectorBytes) {
            const std::size_t run = copyAsciiVector(call);
            call.in += run;
            call.out += run;
            call.outSpace -= run;
            if (run == vectorBytes) {
                continue;
            }
        }
        if (!one(tables, call)) {
            return;
        }
    }
}

} // namespace

CORVID_AVX2_CODE void toUtf8Avx2(const DirectTables &tables, ExecArguments &call) noexcept {
    convert<expandOne>(tables, call);
}

CORVID_AVX2_CODE void fromUtf8Avx2(const DirectTables &tables, ExecArguments &call) noexcept {
    convert<narrowOne>(tables, call);
}

} // namespace corvid::bundled::x86

#undef CORVID_AVX2_CODE

#endif
