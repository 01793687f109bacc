// The exec operations of the longest-match codesets (TSCII), in both
// directions and every Unicode form: at each place the longest sequence of
// the codeset's table that the input holds is taken, bytes when reading,
// characters when writing. The match never reaches past the call's input,
// or, when the other side is not UCS-2, the held input of the call before
// (see holdsInput).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "multibyte_exec.hpp"

namespace corvid::bundled::multibyte {

inline constexpr std::size_t longestMatchBytes = 3;
inline constexpr std::size_t longestMatchCharacters = 4;

namespace detail {

// Compares an entry's key (bytes, or characters) with `key` of `length`,
// in the order the table is sorted: element by element, a shorter key
// that is a prefix of a longer one first.
template <typename Element, std::size_t size>
int compareKey(const Element (&entryKey)[size], std::size_t entryLength, const Element *key, std::size_t length) noexcept {
    for (std::size_t i = 0; i < entryLength && i < length; ++i) {
        if (entryKey[i] != key[i]) {
            return entryKey[i] < key[i] ? -1 : 1;
        }
    }
    return entryLength < length ? -1 : entryLength > length ? 1 : 0;
}

} // namespace detail

// The first entry whose bytes are at least `key` (length bytes), by binary
// search over the entries in byte order.
inline std::uint32_t firstEntryFrom(const LongestMatchCodeset &codeset, const std::uint8_t *key, std::size_t length) noexcept {
    std::uint32_t low = 0;
    std::uint32_t high = codeset.entryCount;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const LongestMatchEntry &entry = codeset.entries[middle];
        if (detail::compareKey(entry.bytes, entry.byteCount, key, length) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

struct LongestRead {
    std::int32_t error = 0; // CORVID_EILSEQ, or CORVID_EINVAL where the input ends inside a sequence
    const LongestMatchEntry *entry = nullptr;
};

// The longest sequence at the start of `in`.
inline LongestRead readLongest(const LongestMatchCodeset &codeset, const std::uint8_t *in, std::size_t available) noexcept {
    LongestRead result;
    const std::size_t longest = available < longestMatchBytes ? available : longestMatchBytes;
    for (std::size_t length = longest; length > 0; --length) {
        const std::uint32_t index = firstEntryFrom(codeset, in, length);
        if (index < codeset.entryCount) {
            const LongestMatchEntry &entry = codeset.entries[index];
            if (detail::compareKey(entry.bytes, entry.byteCount, in, length) == 0) {
                result.entry = &entry;
                return result;
            }
        }
    }
    // Nothing matches: the input may end inside a longer sequence.
    const std::uint32_t index = firstEntryFrom(codeset, in, available);
    const bool cut = available < longestMatchBytes && index < codeset.entryCount &&
                     codeset.entries[index].byteCount > available &&
                     detail::compareKey(codeset.entries[index].bytes, available, in, available) == 0;
    result.error = cut ? CORVID_EINVAL : CORVID_EILSEQ;
    return result;
}

// The written entry whose characters are exactly `characters`, or null.
inline const LongestMatchEntry *writtenEntry(const LongestMatchCodeset &codeset, const std::uint32_t *characters,
                                             std::size_t count) noexcept {
    std::uint32_t low = 0;
    std::uint32_t high = codeset.writtenCount;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        const LongestMatchEntry &entry = codeset.entries[codeset.byCharacters[middle]];
        const int order = detail::compareKey(entry.characters, entry.characterCount, characters, count);
        if (order == 0) {
            return &entry;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

// The codeset of that canonical name, or null.
const LongestMatchCodeset *findLongestMatchCodeset(const char *canonical) noexcept;

// Whether a longer sequence of the table begins with `entry`'s bytes.
inline bool mayGoOnInBytes(const LongestMatchCodeset &codeset, const LongestMatchEntry &entry) noexcept {
    const std::uint32_t index = firstEntryFrom(codeset, entry.bytes, entry.byteCount); // `entry` itself
    if (index + 1 >= codeset.entryCount) {
        return false;
    }
    const LongestMatchEntry &next = codeset.entries[index + 1];
    return next.byteCount > entry.byteCount &&
           detail::compareKey(next.bytes, entry.byteCount, entry.bytes, entry.byteCount) == 0;
}

// Whether a longer written run of characters begins with these.
inline bool mayGoOnInCharacters(const LongestMatchCodeset &codeset, const std::uint32_t *characters,
                                std::size_t count) noexcept {
    for (std::uint32_t i = 0; i < codeset.writtenCount; ++i) {
        const LongestMatchEntry &entry = codeset.entries[codeset.byCharacters[i]];
        if (entry.characterCount > count &&
            detail::compareKey(entry.characters, count, characters, count) == 0) {
            return true;
        }
    }
    return false;
}

// Held input: a call that ends where the sequence it holds last could go
// on keeps that sequence, taken from its input, for the next call, as
// glibc does; a reset writes it. Not when UCS-2 is the other side: that is
// the chain's exchange form, and the chain passes no reset on, so there a
// match never reaches past the call's input.
template <Form form>
constexpr bool holdsInput() noexcept {
    return form != Form::ucs2;
}

// The held bytes' characters written into `to`, before a reset.
template <Form to>
std::int32_t writeHeldBytes(MultiByteDescriptor &self, char **outbuf, std::uint32_t *outbytesleft) noexcept {
    if (self.heldByteCount == 0) {
        return 0;
    }
    const LongestRead read = readLongest(*self.longestMatch, self.heldBytes, self.heldByteCount);
    if (resetHasOutput(outbuf, outbytesleft) && read.error == 0) {
        unicode::EncoderState encoder = self.encoder;
        std::uint8_t scratch[longestMatchCharacters * unicode::longestEncoding];
        std::size_t length = 0;
        for (std::size_t i = 0; i < read.entry->characterCount; ++i) {
            std::size_t written = 0;
            if (unicode::encode<to>(encoder, read.entry->characters[i], scratch + length, sizeof scratch, written) != 0) {
                break;
            }
            length += written;
        }
        if (putResetBytes(self.base, outbuf, outbytesleft, scratch, length) != 0) {
            return -1;
        }
        self.encoder = encoder;
    }
    self.heldByteCount = 0; // (held bytes are always one sequence of the table)
    return 0;
}

// The codeset read into the form `to`.
template <Form to>
std::int32_t CORVID_CALL longestDecodeInto(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                           char **outbuf, std::uint32_t *outbytesleft) {
    return runExec<MultiByteDescriptor>(
        cd, inbuf, inbytesleft, outbuf, outbytesleft,
        [&](MultiByteDescriptor &self) {
            if (writeHeldBytes<to>(self, outbuf, outbytesleft) != 0) {
                return -1;
            }
            return resetConversion<to>(self, outbuf, outbytesleft);
        },
        [](MultiByteDescriptor &self, ExecArguments &call) {
            while (call.in < call.inEnd || self.heldByteCount != 0) {
                // The held bytes go first, joined with the input's first bytes.
                std::uint8_t window[2 * longestMatchBytes];
                const std::size_t held = self.heldByteCount;
                const std::size_t fromInput =
                    std::min<std::size_t>(longestMatchBytes, static_cast<std::size_t>(call.inEnd - call.in));
                for (std::size_t i = 0; i < held; ++i) {
                    window[i] = self.heldBytes[i];
                }
                for (std::size_t i = 0; i < fromInput; ++i) {
                    window[held + i] = call.in[i];
                }
                const std::uint8_t *at = held != 0 ? window : call.in;
                const std::size_t available =
                    held != 0 ? held + fromInput : static_cast<std::size_t>(call.inEnd - call.in);
                if (held != 0 && fromInput == 0) {
                    break; // an empty input: the held bytes wait on
                }
                const LongestRead read = readLongest(*self.longestMatch, at, available);
                if (read.error != 0) {
                    return read.error; // (never with held bytes: they are a sequence)
                }
                const std::size_t taken = read.entry->byteCount - held; // of the call's input
                if (holdsInput<to>() && call.in + taken == call.inEnd && read.entry->byteCount < longestMatchBytes &&
                    mayGoOnInBytes(*self.longestMatch, *read.entry)) {
                    for (std::size_t i = 0; i < read.entry->byteCount; ++i) {
                        self.heldBytes[i] = read.entry->bytes[i];
                    }
                    self.heldByteCount = read.entry->byteCount;
                    call.in += taken;
                    break;
                }
                if (const std::int32_t error = writeCharacters<to, longestMatchCharacters * unicode::longestEncoding>(
                        call, self.encoder, read.entry->characters, read.entry->characterCount, taken)) {
                    return error;
                }
                self.heldByteCount = 0;
            }
            return std::int32_t{0};
        });
}

// The form `from` written as the codeset: the characters ahead, up to four
// of them (the held ones first), are read, and the longest run of them the
// table writes is taken.
template <Form from>
std::int32_t CORVID_CALL longestEncodeFrom(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                           char **outbuf, std::uint32_t *outbytesleft) {
    return runExec<MultiByteDescriptor>(
        cd, inbuf, inbytesleft, outbuf, outbytesleft,
        [&](MultiByteDescriptor &self) {
            if (self.heldCharacterCount != 0 && resetHasOutput(outbuf, outbytesleft)) {
                const LongestMatchEntry *entry =
                    writtenEntry(*self.longestMatch, self.heldCharacters, self.heldCharacterCount);
                if (entry != nullptr && // (held characters are always one run of the table)
                    putResetBytes(self.base, outbuf, outbytesleft, entry->bytes, entry->byteCount) != 0) {
                    return -1;
                }
            }
            self.heldCharacterCount = 0;
            self.decoder = unicode::DecoderState{};
            self.encoder = unicode::EncoderState{};
            return 0;
        },
        [](MultiByteDescriptor &self, ExecArguments &call) {
            while (call.in < call.inEnd) {
                std::uint32_t characters[longestMatchCharacters];
                const std::uint8_t *ends[longestMatchCharacters];
                unicode::DecoderState states[longestMatchCharacters];
                std::size_t count = self.heldCharacterCount;
                for (std::size_t i = 0; i < count; ++i) {
                    characters[i] = self.heldCharacters[i];
                    ends[i] = call.in; // taken from an earlier call's input
                    states[i] = self.decoder;
                }
                if (count == 0) {
                    const unicode::Decoded first =
                        unicode::decode<from>(self.decoder, call.in, static_cast<std::size_t>(call.inEnd - call.in));
                    if (first.error != 0) {
                        return first.error;
                    }
                    if (!first.hasCharacter) { // a byte-order mark, a UTF-7 shift
                        call.in += first.length;
                        self.decoder = first.next;
                        continue;
                    }
                    characters[0] = first.character;
                    ends[0] = call.in + first.length;
                    states[0] = first.next;
                    count = 1;
                }
                bool inputEnds = false; // the characters read run to the end of the call's input
                bool cutAfter = false;  // the input ends inside the character after them
                while (count < longestMatchCharacters) {
                    if (ends[count - 1] == call.inEnd) {
                        inputEnds = true;
                        break;
                    }
                    const unicode::Decoded next = unicode::decode<from>(
                        states[count - 1], ends[count - 1], static_cast<std::size_t>(call.inEnd - ends[count - 1]));
                    if (next.error != 0 || !next.hasCharacter) {
                        cutAfter = next.error == CORVID_EINVAL;
                        break; // decided when it comes first
                    }
                    characters[count] = next.character;
                    ends[count] = ends[count - 1] + next.length;
                    states[count] = next.next;
                    ++count;
                }
                const bool mayGoOn =
                    (inputEnds || cutAfter) && mayGoOnInCharacters(*self.longestMatch, characters, count);
                if (mayGoOn && holdsInput<from>() && count < longestMatchCharacters &&
                    writtenEntry(*self.longestMatch, characters, count) != nullptr) {
                    for (std::size_t i = 0; i < count; ++i) {
                        self.heldCharacters[i] = characters[i];
                    }
                    self.heldCharacterCount = static_cast<std::uint8_t>(count);
                    call.in = ends[count - 1];
                    self.decoder = states[count - 1];
                    return cutAfter ? std::int32_t{CORVID_EINVAL} : 0; // then the input ends inside a character
                }
                if (mayGoOn && cutAfter) {
                    // The character cut off may lengthen the run: wait for the rest
                    // of the input before the run.
                    return std::int32_t{CORVID_EINVAL};
                }
                const LongestMatchEntry *entry = nullptr;
                std::size_t taken = count;
                for (; taken > 0 && entry == nullptr; --taken) {
                    entry = writtenEntry(*self.longestMatch, characters, taken);
                }
                if (entry == nullptr) {
                    return std::int32_t{CORVID_EILSEQ};
                }
                if (!putBytes(call, entry->bytes, entry->byteCount)) {
                    return std::int32_t{CORVID_E2BIG};
                }
                // `taken` is one less than the characters the entry took.
                const std::size_t held = self.heldCharacterCount;
                if (taken + 1 < held) { // the entry took some of the held characters only
                    for (std::size_t i = taken + 1; i < held; ++i) {
                        self.heldCharacters[i - taken - 1] = self.heldCharacters[i];
                    }
                    self.heldCharacterCount = static_cast<std::uint8_t>(held - taken - 1);
                    continue;
                }
                self.heldCharacterCount = 0;
                call.in = ends[taken];
                self.decoder = states[taken];
            }
            return std::int32_t{0};
        });
}

ConverterExecOperation longestExecFor(Form form, bool decoding) noexcept;

} // namespace corvid::bundled::multibyte
