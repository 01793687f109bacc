// The whole open over a small locale tree made from the input: a table under
// the pair's own name and under "T", a table alias list, then an open with
// names from the input and, when it succeeds, a conversion and a close.
//
// LOCPATH must name an empty scratch directory when the fuzzer starts (the
// library reads it when it is loaded); run-fuzzers.sh sees to that.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corvid/iconv.h"
#include "fuzz_check.hpp"

namespace {

// Each 0xFF ends a piece until the last one is reached; from there on 0xFF is ordinary data, so
// the last piece can hold every byte value. With count 5, the bytes 41 FF 42 give "A", "B" and
// three empty pieces.
std::vector<std::string> splitPieces(const std::uint8_t *data, std::size_t size, std::size_t count) {
    std::vector<std::string> pieces(count);
    std::size_t piece = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && piece + 1 < count) {
            ++piece;
        } else {
            pieces[piece] += static_cast<char>(data[i]);
        }
    }
    return pieces;
}

// The stream is a temporary, so it is flushed and closed when the statement ends, before iconvOpen
// can look for the file.
void writeFile(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Folds ASCII letters only, whatever the process locale: 'a' (97) becomes 'A' (65), and bytes from
// 0x80 up stay as they are.
std::string upperCased(std::string text) {
    for (char &byte : text) {
        byte = (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 32) : byte;
    }
    return text;
}

bool usableFileName(const std::string &name) {
    // The explicit length 4 keeps the NUL in the set of refused bytes. Refusing separators, "."
    // and ".." keeps the written file directly inside the table directory.
    return !name.empty() && name.size() < 200 && name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos &&
           name != "." && name != "..";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *root = std::getenv("LOCPATH");
    // LLVMFuzzerTestOneInput builds its path from the same variable without testing it again, so
    // this check must come first.
    fuzzCheck(root != nullptr && *root != '\0', "LOCPATH names the scratch tree");
    std::filesystem::create_directories(std::filesystem::path(root) / "iconvTab");
    std::filesystem::create_directories(std::filesystem::path(root) / "uconvTab");
    // Written once for the whole run: each input clears iconvTab only, and this file lies in
    // uconvTab.
    writeFile(std::filesystem::path(root) / "uconvTab" / "ucs.als", "UCS-2LE UNICODELITTLE # the usual\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::filesystem::path tables = std::filesystem::path(std::getenv("LOCPATH")) / "iconvTab";
    const std::vector<std::string> pieces = splitPieces(data, size, 5);
    const std::string &tocode = pieces[0];
    const std::string &fromcode = pieces[1];
    const std::string &table = pieces[2];
    const std::string &aliasList = pieces[3];
    const std::string &input = pieces[4];

    std::error_code ignored;
    // Removes the tables of the previous input, so that a result depends on the current bytes
    // alone. The error_code overload reports failure without throwing.
    std::filesystem::remove_all(tables, ignored);
    std::filesystem::create_directories(tables);
    // Without an '@', find gives npos and substr keeps the whole name.
    const std::string target = tocode.substr(0, tocode.find('@'));
    // Source first, then target without its modifier: from "abc" to "def@x" gives "ABC_DEF". The
    // underscore also keeps this name apart from "T" and "iconv.lst" below.
    const std::string conversionName = upperCased(fromcode) + "_" + upperCased(target);
    if (usableFileName(conversionName)) {
        writeFile(tables / conversionName, table);
    }
    writeFile(tables / "T", table);
    writeFile(tables / "iconv.lst", aliasList);

    // c_str() ends the name at its first NUL, while conversionName keeps the bytes after it;
    // usableFileName then refuses such a name, so no pair table is written for it.
    IconvHandle cd = iconvOpen(tocode.c_str(), fromcode.c_str());
    fuzzCheck(cd != nullptr, "never a null handle");
    if (cd == ICONV_INVALID_HANDLE) {
        const std::int32_t error = iconvError();
        fuzzCheck(error == ICONV_ENOMEM || error == ICONV_EINVAL || error == ICONV_ENAMETOOLONG, "open error");
        return 0;
    }
    std::string in = input;
    // The extra byte gives an empty input some output room too.
    std::string out(input.size() * 2 + 1, '\0');
    char *inPointer = in.data();
    char *outPointer = out.data();
    auto inLeft = static_cast<std::uint32_t>(in.size());
    auto outLeft = static_cast<std::uint32_t>(out.size());
    // A failed conversion is an allowed outcome as long as its error is one of these four; the
    // handle is closed below either way.
    if (iConv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == -1) {
        const std::int32_t error = iconvError();
        fuzzCheck(error == ICONV_EILSEQ || error == ICONV_E2BIG || error == ICONV_EINVAL || error == ICONV_ENOMEM,
                  "conversion error");
    }
    fuzzCheck(iconvClose(cd) == 0, "close");
    return 0;
}
