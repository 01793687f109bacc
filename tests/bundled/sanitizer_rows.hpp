// The rows a parameterised oracle test runs. The plain build checks every
// row against glibc; a sanitizer build runs the same code for every row (a
// table, a codeset of one module), so it takes every eighth, the first and
// the last among them, which keeps the memory checks on each converter kind
// at an eighth of the processes. Each row is a process of its own, and the
// sanitizers' start-up and the charmaps' reading are most of its cost.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace corvid::bundled_test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::size_t sanitizerRowStride = 8;
#else
inline constexpr std::size_t sanitizerRowStride = 1;
#endif

template <class Row>
std::vector<Row> rowsForThisBuild(std::vector<Row> rows) {
    if (sanitizerRowStride == 1 || rows.size() <= 2) {
        return rows;
    }
    std::vector<Row> kept;
    for (std::size_t i = 0; i < rows.size(); i += sanitizerRowStride) {
        kept.push_back(std::move(rows[i]));
    }
    if ((rows.size() - 1) % sanitizerRowStride != 0) {
        kept.push_back(std::move(rows.back()));
    }
    return kept;
}

} // namespace corvid::bundled_test
