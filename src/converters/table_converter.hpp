// Table converters: 256-entry byte maps read from 288-byte table files.
#pragma once

#include <cstdint>

#include "corvid/converter.h"
#include "platform/platform.hpp"

namespace corvid {

// The table file, byte for byte (only its first 288 bytes are ever read):
//   0      tableType        's' or '2'; anything else is no table
//   1      invalidFlag      type '2': non-zero puts invalidMarker in force
//   2      invalidMarker    a map value that marks its input byte invalid
//   3      substituteFlag   type '2': non-zero puts the substitution in force
//   4      substituteByte   written in place of a map value equal to substituteMarker
//   5      substituteMarker the map value replaced (and counted)
//   6..31  reserved         never read
//   32..   byteMap[256]     output byte for each input byte
// Markers are compared with the map value, never with the input byte.
struct TableImage {
    std::uint8_t tableType;
    std::uint8_t invalidFlag;
    std::uint8_t invalidMarker;
    std::uint8_t substituteFlag;
    std::uint8_t substituteByte;
    std::uint8_t substituteMarker;
    std::uint8_t reserved[26];
    std::uint8_t byteMap[256];
};
static_assert(sizeof(TableImage) == 288, "a table file is 288 bytes");

inline constexpr std::uint8_t plainTableType = 's';
inline constexpr std::uint8_t markedTableType = '2';

// One heap block: the header, then the table file's first 288 bytes unchanged.
struct TableConverter {
    ConversionDescriptor base;
    TableImage table;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(TableConverter) == 316, "TableConverter is 316 bytes on 32-bit hosts");
#endif

enum class TableOpenOutcome {
    descriptor, // a new TableConverter; the error number untouched
    notATable,  // short, unreadable or mistyped file; nothing set, search goes on
    failed,     // ENOMEM (allocation) or EINVAL (modifier); search stops
};

struct TableOpenResult {
    TableOpenOutcome outcome;
    ConversionDescriptor *descriptor; // set for TableOpenOutcome::descriptor only
};

// Reads one 288-byte item from `tableFile`; leaves closing it to the caller.
TableOpenResult openTableConverter(platform::InputFile &tableFile, bool hasModifier) noexcept;

// Builds the descriptor from a table already in memory (the file's bytes).
TableOpenResult makeTableConverter(const TableImage &image, bool hasModifier) noexcept;

std::int32_t CORVID_CALL convertByTable(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                        char **outbuf, std::uint32_t *outbytesleft);
std::int32_t CORVID_CALL convertByTableWithMarkers(ConversionDescriptor *cd, char **inbuf,
                                                   std::uint32_t *inbytesleft, char **outbuf,
                                                   std::uint32_t *outbytesleft);
std::int32_t CORVID_CALL closeTableConverter(ConversionDescriptor *cd);

} // namespace corvid
