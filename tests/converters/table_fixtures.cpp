#include "table_fixtures.hpp"

#include <cstring>
#include <stdexcept>

namespace corvid::test {

ExactBuffer::ExactBuffer(std::string_view contents)
    : bytes_(new char[contents.size()]), size_(contents.size()) {
    if (size_ != 0) {
        std::memcpy(bytes_.get(), contents.data(), size_);
    }
}

ExactBuffer::ExactBuffer(std::size_t size, char fill) : bytes_(new char[size]), size_(size) {
    std::memset(bytes_.get(), fill, size);
}

TableImage imageOf(const TableSpec &spec) {
    const std::string bytes = tableBytes(spec);
    TableImage image;
    static_assert(sizeof image == 288);
    std::memcpy(&image, bytes.data(), sizeof image);
    return image;
}

TableSpec caseTable(char type, std::uint8_t invalidFlag, std::uint8_t substituteFlag) {
    TableSpec spec;
    spec.type = type;
    spec.invalidFlag = invalidFlag;
    spec.invalidMarker = invalidMarker;
    spec.substituteFlag = substituteFlag;
    spec.substituteByte = substituteByte;
    spec.substituteMarker = substituteMarker;
    spec.map = upperCasingMap();
    spec.map['!'] = invalidMarker;
    spec.map['?'] = substituteMarker;
    spec.map[invalidMarker] = 'e';
    spec.map[substituteMarker] = 'f';
    return spec;
}

TableDescriptor makeDescriptor(const TableSpec &spec) {
    const TableOpenResult made = makeTableConverter(imageOf(spec), false);
    if (made.outcome != TableOpenOutcome::descriptor || made.descriptor == nullptr) {
        throw std::runtime_error("makeTableConverter refused a valid table");
    }
    return TableDescriptor(made.descriptor);
}

const TableConverter &tableOf(const ConversionDescriptor *cd) {
    return *reinterpret_cast<const TableConverter *>(cd);
}

} // namespace corvid::test
