// The AVX2 fast paths of the direct conversions, for codesets that keep
// ASCII: a step copies the run of ASCII ahead, up to 32 bytes, in one load
// and one store (the rest of the store is scratch in the room, overwritten
// by the next step), then converts the one character after it through the
// tables; the short runs between the accented letters of prose cost one
// step each. The word loops of the portable paths (singlebyte_direct.hpp)
// take the rest, and other codesets.
#include "singlebyte_direct.hpp"
#include "singlebyte_kernels.hpp"

#if defined(__x86_64__)

#include <immintrin.h>

#define CORVID_AVX2_CODE [[gnu::target("avx2,popcnt")]]

namespace corvid::bundled::x86 {
namespace {

constexpr std::size_t vectorBytes = 32;

// Where the codeset keeps ASCII: the ASCII at call.in, up to 32 bytes,
// copied in one store (the bytes past it are scratch). Needs 32 bytes on
// both sides.
CORVID_AVX2_CODE inline std::size_t copyAsciiRun(ExecArguments &call) noexcept {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(call.in));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(call.out), bytes);
    const auto others = static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
    const std::size_t run = others == 0 ? vectorBytes : static_cast<std::size_t>(__builtin_ctz(others));
    call.in += run;
    call.out += run;
    call.outSpace -= run;
    return run;
}

// One byte through the table with a four-byte store of its form (room for
// four is there): false where the plain step must decide.
inline bool expandWide(const DirectTables &tables, ExecArguments &call) noexcept {
    const std::uint32_t form = tables.utf8Of[*call.in];
    const std::size_t length = form >> utf8LengthShift;
    if (length == 0) {
        return false;
    }
    std::memcpy(call.out, &form, 4);
    call.in += 1;
    call.out += length;
    call.outSpace -= length;
    return true;
}

// Eight characters through the tables, ASCII or not, for text where runs
// of ASCII are short (the room holds a vector). False where the plain step
// must decide.
inline bool expandEight(const DirectTables &tables, ExecArguments &call) noexcept {
    for (int k = 0; k < 8; ++k) {
        if (!expandWide(tables, call)) {
            return false;
        }
    }
    return true;
}

inline bool narrowEight(const DirectTables &tables, ExecArguments &call) noexcept {
    for (int k = 0; k < 8 && call.in < call.inEnd; ++k) {
        if (!narrowOne(tables, call)) {
            return false;
        }
    }
    return true;
}

// A run of ASCII, then one other character, a step, while both sides have
// a vector's room; after a short run, eight characters through the tables
// at once. Then the word loops and the last bytes one by one.
template <bool (*wide)(const DirectTables &, ExecArguments &) noexcept,
          bool (*eight)(const DirectTables &, ExecArguments &) noexcept,
          bool (*words)(const DirectTables &, ExecArguments &, std::size_t) noexcept,
          bool (*one)(const DirectTables &, ExecArguments &) noexcept>
CORVID_AVX2_CODE inline void convert(const DirectTables &tables, ExecArguments &call) noexcept {
    constexpr std::size_t shortRun = 8;
    if (tables.codeset->asciiCompatible) {
        // 8 bytes of input expand to at most 24, the last store reaches one further.
        while (static_cast<std::size_t>(call.inEnd - call.in) >= vectorBytes && call.outSpace >= vectorBytes) {
            const std::size_t run = copyAsciiRun(call);
            if (call.outSpace < vectorBytes || call.inEnd - call.in < static_cast<std::ptrdiff_t>(shortRun)) {
                break;
            }
            if (run < shortRun) {
                if (!eight(tables, call)) {
                    return;
                }
            } else if ((*call.in & 0x80) != 0 && !wide(tables, call)) {
                return;
            }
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
    convert<expandWide, expandEight, expandWords, expandOne>(tables, local);
    call = local;
}

CORVID_AVX2_CODE void fromUtf8Avx2(const DirectTables &tables, ExecArguments &call) noexcept {
    ExecArguments local = call;
    convert<narrowOne, narrowEight, narrowWords, narrowOne>(tables, local);
    call = local;
}

} // namespace corvid::bundled::x86

#undef CORVID_AVX2_CODE

#endif
