// The 32-bit Windows ABI of the library, fixed at compile time: the header
// layout that every converter module shares with the library, the size of
// the table descriptor, and the __cdecl convention of the exports and of the
// operations a module implements. A module compiled by another toolchain
// (MSVC, an older mingw) relies on exactly these, so a failure here means
// existing modules or applications would break.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <gtest/gtest.h>

#include "converters/table_converter.hpp"
#include "corvid/converter.h"
#include "corvid/iconv.h"

#if !defined(_WIN32) || UINTPTR_MAX != 0xFFFFFFFFu
#error "tests/windows checks the 32-bit Windows build"
#endif

static_assert(sizeof(void *) == 4 && sizeof(ConverterInitOperation) == 4, "code pointers are 4 bytes");
static_assert(sizeof(ConverterHeader) == 28);
static_assert(offsetof(ConverterHeader, kind) == 0);
static_assert(offsetof(ConverterHeader, magic) == 2);
static_assert(offsetof(ConverterHeader, version) == 4);
static_assert(offsetof(ConverterHeader, size) == 8);
static_assert(offsetof(ConverterHeader, init) == 12);
static_assert(offsetof(ConverterHeader, exec) == 16);
static_assert(offsetof(ConverterHeader, close) == 20);
static_assert(offsetof(ConverterHeader, error) == 24);
static_assert(alignof(ConverterHeader) == 4);
static_assert(sizeof(ConverterCore) == 28 && sizeof(ConversionDescriptor) == 28);

static_assert(sizeof(corvid::TableConverter) == 316);
static_assert(offsetof(corvid::TableConverter, table) == 28, "the table file's bytes follow the header");

// GCC keeps the calling convention in the function type on i386, so these
// tell __cdecl from __stdcall (which would also decorate the export names).
static_assert(std::is_same_v<decltype(&iconvOpen), IconvHandle(__cdecl *)(const char *, const char *)>);
static_assert(std::is_same_v<decltype(&iConv), std::int32_t(__cdecl *)(IconvHandle, char **, std::uint32_t *,
                                                                      char **, std::uint32_t *)>);
static_assert(std::is_same_v<decltype(&iconvClose), std::int32_t(__cdecl *)(IconvHandle)>);
static_assert(std::is_same_v<decltype(&iconvError), std::int32_t(__cdecl *)()>);
static_assert(!std::is_same_v<decltype(&iconvClose), std::int32_t(__stdcall *)(IconvHandle)>);
static_assert(std::is_same_v<ConverterInitOperation,
                             ConversionDescriptor *(__cdecl *)(ConverterCore *, const char *, const char *)>);
static_assert(std::is_same_v<ConverterExecOperation, std::int32_t(__cdecl *)(ConversionDescriptor *, char **,
                                                                             std::uint32_t *, char **,
                                                                             std::uint32_t *)>);
static_assert(std::is_same_v<ConverterCloseOperation, std::int32_t(__cdecl *)(ConversionDescriptor *)>);
static_assert(std::is_same_v<ConverterInstantiateEntry, void *(__cdecl *)()>);
static_assert(std::is_same_v<ConverterSecondLevelEntry, ConverterCore *(__cdecl *)()>);

// The same layout as C sees it (abi_layout.c): both languages must agree.
extern "C" const std::uint32_t corvidCLayout[10];

namespace {

TEST(WindowsAbi, CAndCxxAgreeOnTheHeaderLayout) {
    const std::uint32_t cxxLayout[10] = {
        sizeof(ConverterHeader),           offsetof(ConverterHeader, kind),  offsetof(ConverterHeader, magic),
        offsetof(ConverterHeader, version), offsetof(ConverterHeader, size), offsetof(ConverterHeader, init),
        offsetof(ConverterHeader, exec),   offsetof(ConverterHeader, close), offsetof(ConverterHeader, error),
        sizeof(ConverterCore)};
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(corvidCLayout[i], cxxLayout[i]) << "entry " << i;
    }
    EXPECT_EQ(corvidCLayout[0], 28u);
    EXPECT_EQ(corvidCLayout[8], 24u);
}

} // namespace
