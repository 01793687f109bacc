/*
 * Converts UCS-2 to codeset bytes for descriptors whose modifiers say what becomes of a character
 * without a byte. The plain loop runs until it stops, the character at the stop is then
 * transliterated, left out or made an error, and the loop resumes behind it. Positions and
 * remaining room live in one ExecArguments, which has to be advanced before each new pass.
 */
#include "singlebyte_modifier_exec.hpp"

#include <algorithm>

#include "module_support.hpp"
#include "singlebyte_exec.hpp"
#include "singlebyte_plain.hpp"
#include "transliteration.hpp"

namespace corvid::bundled {

std::int32_t CORVID_CALL encodeWithModifiersExec(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                                 char **outbuf, std::uint32_t *outbytesleft) {
    ExecArguments call{};
    if (std::int32_t result = 0; !beginExec(cd, inbuf, inbytesleft, outbuf, outbytesleft, call, result)) {
        return result;
    }
    const SingleByteCodeset &codeset = codesetOf(cd);
    const unsigned modifiers = reinterpret_cast<SingleByteDescriptor *>(cd)->modifiers;
    auto encodeOne = [&codeset](std::uint16_t character, std::uint8_t *out) -> std::size_t {
        const int byte = byteFor(codeset, character);
        if (byte < 0) {
            return 0;
        }
        *out = static_cast<std::uint8_t>(byte);
        return 1;
    };

    std::int32_t transliterated = 0;
    bool leftOut = false;
    std::int32_t error = 0;
    for (;;) {
        const std::size_t units = static_cast<std::size_t>(call.inEnd - call.in) / 2;
        // One byte per character, so the room also bounds the count. With no room n is 0, yet the
        // next character is still examined below.
        const std::size_t n = std::min(units, call.outSpace);
        const std::size_t i = encodePlain(codeset, call.in, call.out, 0, n);
        call.in += 2 * i;
        call.out += i;
        call.outSpace -= i;
        // Compared with units, not n: 5 characters and room for 3 give i = 3, and the fourth
        // decides the outcome. Of 7 input bytes, 3 characters convert and the odd byte gives
        // EINVAL.
        if (i == units) {
            error = call.in != call.inEnd ? CORVID_EINVAL : 0;
            break;
        }
        const auto character = static_cast<std::uint16_t>(call.in[0] | call.in[1] << 8);
        const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
        if (!surrogate && byteFor(codeset, character) >= 0) {
            error = CORVID_E2BIG; // it converts, but the output is full
            break;
        }
        if ((modifiers & transliterate) != 0 && !surrogate) {
            const TransliterationResult written = transliterateInto(character, encodeOne, call.out, call.outSpace);
            if (written.outcome == Transliteration::written) {
                call.in += 2;
                call.out += written.bytes;
                call.outSpace -= written.bytes;
                ++transliterated;
                continue;
            }
            if (written.outcome == Transliteration::noRoom) {
                error = CORVID_E2BIG;
                break;
            }
        }
        // Needs no room, so it works on a full output too. Surrogates come here untransliterated,
        // one half per pass.
        if ((modifiers & ignoreUnwritable) != 0) {
            call.in += 2;
            leftOut = true;
            continue;
        }
        error = CORVID_EILSEQ;
        break;
    }
    // Reported only once the whole input is consumed; E2BIG and EINVAL take precedence.
    if (error == 0 && leftOut) {
        error = CORVID_EILSEQ;
    }
    if (finishExec(cd, call, inbuf, inbytesleft, outbuf, outbytesleft, error) == -1) {
        return -1;
    }
    return transliterated;
}

} // namespace corvid::bundled
