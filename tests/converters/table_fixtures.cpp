/*
 * Turns table specs into descriptors and fills the buffers that conversions run on. A spec is made
 * into an image, the image into a converter, and the converter is returned in an owner that closes
 * it.
 */
#include "table_fixtures.hpp"

#include <cstring>
#include <stdexcept>

namespace corvid::test {

ExactBuffer::ExactBuffer(std::string_view contents)
    : bytes_(new char[contents.size()]), size_(contents.size()) {
    // An empty view may carry a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (size_ != 0) {
        std::memcpy(bytes_.get(), contents.data(), size_);
    }
}

ExactBuffer::ExactBuffer(std::size_t size, char fill) : bytes_(new char[size]), size_(size) {
    std::memset(bytes_.get(), fill, size);
}

TableImage imageOf(const TableSpec &fields) { return tablefile::imageFrom(fields); }

TableSpec caseTable(char type, std::uint8_t invalidFlag, std::uint8_t substituteFlag) {
    TableSpec fields;
    fields.type = type;
    fields.invalidFlag = invalidFlag;
    fields.invalidMarker = invalidMarker;
    fields.substituteFlag = substituteFlag;
    fields.substituteByte = substituteByte;
    fields.substituteMarker = substituteMarker;
    fields.map = upperCasingMap();
    // These entries must follow the assignment of the whole map, which would overwrite them.
    fields.map['!'] = invalidMarker;
    fields.map['?'] = substituteMarker;
    fields.map[invalidMarker] = 'e';
    fields.map[substituteMarker] = 'f';
    return fields;
}

TableDescriptor makeDescriptor(const TableSpec &fields) {
    const TableOpenResult made = makeTableConverter(imageOf(fields), false);
    if (made.outcome != TableOpenOutcome::descriptor || made.descriptor == nullptr) {
        throw std::runtime_error("makeTableConverter refused a valid table");
    }
    return TableDescriptor(made.descriptor);
}

// The cast checks nothing, so cd must be non-null and point to a TableConverter.
const TableConverter &tableOf(const ConversionDescriptor *cd) {
    return *reinterpret_cast<const TableConverter *>(cd);
}

} // namespace corvid::test
