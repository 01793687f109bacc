// The C++ source of the transliteration table that the bundled encoders
// compile in (modules/common/transliteration.hpp declares it).
#pragma once

#include <string>

#include "translit_source.hpp"

namespace translitgen {

struct TableSource {
    std::string text;
    std::size_t keyCount = 0;
    std::size_t poolUnits = 0;
    std::size_t bytes = 0; // keys, starts and pool together
};

TableSource tableSource(const Transliterations &transliterations, const std::string &banner);

} // namespace translitgen
