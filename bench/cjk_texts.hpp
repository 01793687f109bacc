// Japanese, Chinese and Korean running text for the multi-byte rows of the
// benchmark, made at run time from short lists of common characters written
// here (words of two to six characters, punctuation, now and then a run of
// ASCII), so that no outside text is needed or copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvid::bench {

enum class CjkScript { japanese, simplifiedChinese, traditionalChinese, korean };

// At least n bytes of UTF-8, the same for the same seed.
std::vector<std::uint8_t> cjkProseUtf8(CjkScript script, std::size_t n, unsigned seed);

// The same words with runs of ASCII between them (markup, identifiers,
// numbers: 24 to 120 bytes, after about every other word), about half of
// the text.
std::vector<std::uint8_t> cjkWithAsciiRunsUtf8(CjkScript script, std::size_t n, unsigned seed);

} // namespace corvid::bench
