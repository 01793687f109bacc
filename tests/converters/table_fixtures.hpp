// Shared pieces of the table converter tests: descriptors that close
// themselves, exactly sized byte buffers, and the tables the cases use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "converters/table_converter.hpp"
#include "corvid/iconv.h"
#include "support/table_bytes.hpp"

namespace corvid::test {

struct TableDescriptorCloser {
    void operator()(ConversionDescriptor *cd) const noexcept { (void)closeTableConverter(cd); }
};
using TableDescriptor = std::unique_ptr<ConversionDescriptor, TableDescriptorCloser>;

// A heap block of exactly `size` bytes, so that the sanitizers report any
// access one byte past either end.
class ExactBuffer {
public:
    explicit ExactBuffer(std::string_view contents);
    ExactBuffer(std::size_t size, char fill);

    char *data() noexcept { return bytes_.get(); }
    std::size_t size() const noexcept { return size_; }
    std::string text() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

TableImage imageOf(const TableSpec &fields);

// The tables of the conversion cases. The map upper-cases ASCII letters,
// sends '!' to the invalid marker and '?' to the substitution marker, and
// sends the marker bytes themselves elsewhere, so an input byte equal to a
// marker is never mistaken for a map value equal to it.
inline constexpr std::uint8_t invalidMarker = 0xEE;
inline constexpr std::uint8_t substituteMarker = 0xFD;
inline constexpr std::uint8_t substituteByte = '*';

TableSpec caseTable(char type, std::uint8_t invalidFlag, std::uint8_t substituteFlag);

// Builds a descriptor from `fields`; fails the test if that is not possible.
TableDescriptor makeDescriptor(const TableSpec &fields);

const TableConverter &tableOf(const ConversionDescriptor *cd);

} // namespace corvid::test
