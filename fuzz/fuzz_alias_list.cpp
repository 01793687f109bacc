// Alias lists of any bytes: the reader meets exactly the entries of a plain
// model of the rules, the block's header is consistent with them, its records
// are sorted, and every stored name is found again by lookup.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "alias_text_model.hpp"
#include "discovery/alias_entry_reader.hpp"
#include "discovery/alias_list.hpp"
#include "discovery/compact_alias_list.hpp"
#include "fuzz_check.hpp"

// Each input is parsed twice, by the model and by the reader, and the two entry sequences must be
// equal. Both allocated forms are then built from the same bytes: the general list is held against
// the model, and the compact list against the general one. That order matters, because the compact
// checks trust a general list that has already passed. An input that yields no general list ends
// early, after the reader comparison alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace corvid;
    const std::vector<test::TextEntry> expected =
        test::modelEntries(std::string_view(reinterpret_cast<const char *>(data), size));
    std::vector<test::TextEntry> read;
    alias_text::forEachEntry(data, size, [&](const alias_text::Token &name, const alias_text::Token &value) {
        read.emplace_back(std::string(reinterpret_cast<const char *>(name.start), name.length),
                          std::string(reinterpret_cast<const char *>(value.start), value.length));
    });
    fuzzCheck(read == expected, "entries as the model reads them");

    AliasList *list = buildAliasList(data, size);
    if (list == nullptr) {
        return 0;
    }
    // The header is 28 bytes plus the text rounded up to a multiple of four, with at least one
    // byte to spare: 3 bytes of text give 28 + 4 = 32, while 4 bytes give 28 + 8 = 36. Records of
    // 8 bytes each follow.
    fuzzCheck(list->reserved == 0 && list->headerSize == 28 + (std::uint64_t{size} + 4) / 4 * 4 &&
                  list->blockSize == list->headerSize + std::uint64_t{list->recordCount} * 8,
              "header words");
    std::size_t longestName = 0;
    std::size_t longestValue = 0;
    for (const auto &[name, value] : expected) {
        // Lengths count the whole token, including bytes after an embedded NUL, although the
        // stored text read as a C string stops there.
        longestName = std::max(longestName, name.size());
        longestValue = std::max(longestValue, value.size());
    }
    fuzzCheck(list->recordCount == expected.size() && list->longestName == longestName &&
                  list->longestValue == longestValue,
              "dimensions of the model's entries");
    fuzzCheck(list->entrySize == 8, "entry size");
    // The bound allows about one 8-byte record per four bytes of text. With 4 bytes and one record
    // the block is 36 + 8 = 44, against a limit of 46.
    fuzzCheck(list->blockSize <= 3 * std::uint64_t{size} + 34, "block within three bytes per byte of text");

    // The entries, in sorted order, point at NUL-terminated texts inside the block.
    std::multiset<test::TextEntry> stored;
    std::multiset<test::TextEntry> modelled;
    for (const auto &[name, value] : expected) {
        // Going through c_str() cuts at the first NUL, as reading the stored text does.
        modelled.emplace(name.c_str(), value.c_str());
    }
    const char *const blockEnd = reinterpret_cast<const char *>(list) + list->blockSize;
    const char *previous = nullptr;
    for (std::uint32_t i = 0; i < list->recordCount; ++i) {
        const char *name = aliasNameAt(list, i);
        const char *storedValue = aliasValueAt(list, i);
        // The search stops at the block's end, so the string reads further down cannot run past
        // it.
        fuzzCheck(name > reinterpret_cast<const char *>(list) && name < blockEnd &&
                      std::memchr(name, '\0', static_cast<std::size_t>(blockEnd - name)) != nullptr,
                  "name inside the block");
        fuzzCheck(storedValue > reinterpret_cast<const char *>(list) && storedValue < blockEnd &&
                      std::memchr(storedValue, '\0', static_cast<std::size_t>(blockEnd - storedValue)) != nullptr,
                  "value inside the block");
        stored.emplace(name, storedValue);
        if (previous != nullptr) {
            // Equal neighbours are allowed, since a name may occur more than once.
            fuzzCheck(std::strcmp(previous, name) <= 0, "entries sorted by unsigned bytes");
        }
        previous = name;
        const char *value = nullptr;
        fuzzCheck(lookupAlias(name, &value, list) == aliasFound, "stored name found");
        // With duplicate names the value found may belong to another record, so only its presence
        // is checked.
        fuzzCheck(value != nullptr, "found value");
    }
    fuzzCheck(stored == modelled, "every entry stored once, as the model reads it");
    // Keys that are no stored name: a longer key, and the input's first bytes.
    const std::string absent = std::string(list->longestName + 3, 'K');
    // Starts out non-null to show that a failed lookup clears it.
    const char *value = &absent[0];
    fuzzCheck(lookupAlias(absent.c_str(), &value, list) == aliasNotFound && value == nullptr, "long key");
    const std::string prefix(reinterpret_cast<const char *>(data), size < 8 ? size : 8);
    // The prefix may or may not be a stored name, so the result is not checked; the call only has
    // to survive the key.
    lookupAlias(prefix.c_str(), &value, list);

    // The compact form, when it takes the text, answers as the general form:
    // every name, and every name cut short by a byte.
    AliasList *compact = buildCompactAliasList(data, size);
    if (compact != nullptr) {
        fuzzCheck(compact->recordCount == list->recordCount && compact->longestName == list->longestName &&
                      compact->longestValue == list->longestValue && compact->blockSize == list->blockSize,
                  "compact header as the general one");
        for (const auto &[name, unused] : expected) {
            // For "abc" the keys are "abc", "ab" and "abc~". The altered ones may themselves be
            // stored names, so the general list decides the expected status.
            for (const std::string &key : {name, name.substr(0, name.size() - 1), name + "~"}) {
                const char *generalValue = nullptr;
                const char *compactValue = nullptr;
                const int generalStatus = lookupAlias(key.c_str(), &generalValue, list);
                fuzzCheck(lookupAlias(key.c_str(), &compactValue, compact) == generalStatus, "compact status");
                // Values are compared only when found, as strcmp needs two real strings.
                fuzzCheck(generalStatus != aliasFound || std::strcmp(generalValue, compactValue) == 0,
                          "compact value");
            }
        }
        freeAliasList(&compact);
    }
    freeAliasList(&list);
    fuzzCheck(list == nullptr, "handle nulled");
    return 0;
}
