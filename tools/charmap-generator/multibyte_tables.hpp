// The tables of the multi-byte module family (modules/multibyte), built
// from the multi-byte charmaps data/codesets.txt gives that family: the
// decoding trie, the encoding blocks and GB18030's four-byte runs, in the
// layout modules/multibyte/multibyte_tables.hpp describes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog.hpp"

namespace charmapgen {

struct MultiByteCost {
    std::string canonical;
    std::size_t characters = 0; // sequences the codeset reads
    std::size_t tableBytes = 0; // what its tables take in the module
    std::size_t directBytes = 0; // and the fast path's direct tables beside them
};

struct MultiByteSource {
    std::string text;
    std::vector<MultiByteCost> costs;
    std::vector<std::string> notes; // charmap entries passed over, with the reason
};

// Throws std::runtime_error when a charmap cannot be laid out (an amendment
// that reads a sequence which is also the start of a longer one). Charmap
// entries that begin longer ones are passed over with a note.
MultiByteSource multiByteSource(const Catalog &catalog, std::string_view banner);

} // namespace charmapgen
