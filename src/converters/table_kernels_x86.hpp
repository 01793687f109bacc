// The vectorised table kernels for x86-64. Each lives in its own file whose
// functions carry their instruction set as a target attribute, so the rest
// of the library stays baseline x86-64; the choice among them is made once,
// in table_kernel_choice.cpp, from what the CPU reports.
#pragma once

#if defined(__x86_64__)

#include "converters/table_kernels.hpp"

namespace corvid::x86 {

// AVX-512VBMI: 64 bytes a step through two byte permutes (vpermi2b), one
// for a table that keeps ASCII; the loops of the AVX-512BW kernels.
void translatePlainAvx512vbmi(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                              std::size_t n) noexcept;
MarkedRun translateMarkedAvx512vbmi(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                                    std::size_t n) noexcept;
void translatePlainKeepingAsciiAvx512vbmi(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                          std::size_t n) noexcept;
MarkedRun translateMarkedKeepingAsciiAvx512vbmi(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                                                std::size_t n) noexcept;

// AVX-512BW: 64 bytes a step through four word permutes (vpermi2w), masked
// loads and stores for the tail.
void translatePlainAvx512bw(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out, std::size_t n) noexcept;
MarkedRun translateMarkedAvx512bw(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                                  std::size_t n) noexcept;
// The same for a table that keeps ASCII: a vector of ASCII is stored as it is.
void translatePlainKeepingAsciiAvx512bw(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                        std::size_t n) noexcept;
MarkedRun translateMarkedKeepingAsciiAvx512bw(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                                              std::size_t n) noexcept;

// AVX2: 32 bytes a step through sixteen byte shuffles (vpshufb); the plain
// loop takes the tail.
void translatePlainAvx2(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out, std::size_t n) noexcept;
MarkedRun translateMarkedAvx2(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                              std::size_t n) noexcept;
// The same for a table that keeps ASCII: a vector of ASCII is stored as it
// is, any other through the upper eight shuffles alone.
void translatePlainKeepingAsciiAvx2(const std::uint8_t *map, const std::uint8_t *in, std::uint8_t *out,
                                    std::size_t n) noexcept;
MarkedRun translateMarkedKeepingAsciiAvx2(const TableImage &table, const std::uint8_t *in, std::uint8_t *out,
                                          std::size_t n) noexcept;

} // namespace corvid::x86

#endif
