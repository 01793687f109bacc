/*
 * Builds and frees the descriptor for conversions that turn each input byte into one output byte
 * through a 256-entry map. Both ways of opening, from a file or from memory, put the table into
 * one heap block, turn away what is not a table, then a modifier, and fill the header last. From
 * then on the header's exec pointer leads to the loop picked for that table, and its close pointer
 * leads back here to free the block.
 */
#include "converters/table_converter.hpp"

#include <cstring>

#include "converters/conversion_calls.hpp"
#include "converters/table_kernels.hpp"

namespace corvid {
namespace {

// The cast holds because the descriptor is the first member of TableConverter, so both share one
// address.
TableConverter *asTable(ConversionDescriptor *cd) noexcept { return reinterpret_cast<TableConverter *>(cd); }

// The table must be in place before this runs, since the choice of exec reads it.
void fillHeader(TableConverter &converter) noexcept {
    ConverterHeader &header = converter.base.header;
    header.kind = CORVID_CONVERTER_KIND;
    header.magic = CORVID_CONVERTER_MAGIC;
    header.version = CORVID_CONVERTER_VERSION; // bit 0 clear: no modifier
    header.size = sizeof(ConverterHeader);
    header.init = nullptr;
    // The one choice of the conversion loop: made here, never per byte.
    header.exec = chosenTableKernels().kernels.execFor(converter.table, hasMarkers(converter.table));
    header.close = closeTableConverter;
    header.error = 0;
}

TableOpenResult failedWith(std::int32_t errorNumber) noexcept {
    platform::setThreadErrorNumber(errorNumber);
    return {TableOpenOutcome::failed, nullptr};
}

} // namespace

TableOpenResult openTableConverter(platform::InputFile &tableFile, bool hasModifier) noexcept {
    // Allocation first, so that no memory is reported before the file is read.
    auto *converter = static_cast<TableConverter *>(platform::allocate(sizeof(TableConverter)));
    if (converter == nullptr) {
        return failedWith(ICONV_ENOMEM);
    }
    // A failed read (a directory opened as a stream, an I/O error) sets errno;
    // passing over a file that is no table must leave the caller's number.
    const std::int32_t savedErrorNumber = platform::threadErrorNumber();
    // The type is looked at only after a full read; until then the block's contents are not set.
    if (!tableFile.readItem(&converter->table, sizeof(TableImage)) || !isTableType(converter->table.tableType)) {
        platform::release(converter);
        platform::setThreadErrorNumber(savedErrorNumber);
        return {TableOpenOutcome::notATable, nullptr};
    }
    // Tested after the type, so a file that is no table lets the search go on even with a
    // modifier, while a real table ends it with EINVAL.
    if (hasModifier) {
        platform::release(converter);
        return failedWith(ICONV_EINVAL);
    }
    fillHeader(*converter);
    return {TableOpenOutcome::descriptor, &converter->base};
}

TableOpenResult makeTableConverter(const TableImage &image, bool hasModifier) noexcept {
    auto *converter = static_cast<TableConverter *>(platform::allocate(sizeof(TableConverter)));
    if (converter == nullptr) {
        return failedWith(ICONV_ENOMEM);
    }
    converter->table = image;
    if (!isTableType(image.tableType)) {
        platform::release(converter);
        return {TableOpenOutcome::notATable, nullptr};
    }
    if (hasModifier) {
        platform::release(converter);
        return failedWith(ICONV_EINVAL);
    }
    fillHeader(*converter);
    return {TableOpenOutcome::descriptor, &converter->base};
}

std::int32_t CORVID_CALL convertByTable(ConversionDescriptor *cd, char **inbuf, std::uint32_t *inbytesleft,
                                        char **outbuf, std::uint32_t *outbytesleft) {
    return convertByTableUsing(chosenTableKernels().kernels.plain, cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

// With 10 input bytes and room for 4, a clean run converts 4 and returns -1; the fifth byte's
// table entry then decides the error number.
std::int32_t CORVID_CALL convertByTableWithMarkers(ConversionDescriptor *cd, char **inbuf,
                                                   std::uint32_t *inbytesleft, char **outbuf,
                                                   std::uint32_t *outbytesleft) {
    return convertByTableWithMarkersUsing(chosenTableKernels().kernels.marked, cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

std::int32_t CORVID_CALL closeTableConverter(ConversionDescriptor *cd) {
    if (cd == nullptr) {
        platform::setThreadErrorNumber(ICONV_EBADF);
        return -1;
    }
    platform::release(asTable(cd));
    return 0;
}

} // namespace corvid
