// Table converters: 256-entry byte maps read from 288-byte table files
// (formats/table_file.hpp gives their layout).
#pragma once

#include <cstdint>

#include "corvid/converter.h"
#include "formats/table_file.hpp"
#include "platform/platform.hpp"

namespace corvid {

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
