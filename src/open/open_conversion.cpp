#include "open/open_conversion.hpp"

#include <cstdint>
#include <cstring>

#include "converters/Universal_UCS_Conv.hpp"
#include "converters/table_converter.hpp"
#include "discovery/alias_list.hpp"
#include "discovery/alias_list_cache.hpp"
#include "discovery/converter_modules.hpp"
#include "discovery/ucs2_names.hpp"
#include "interface/conversion_calls.hpp"
#include "open/conversion_names.hpp"
#include "open/open_observer.hpp"
#include "open/search_path.hpp"
#include "platform/platform.hpp"

namespace corvid {
namespace {

// Every path the open builds fits here: the length rule keeps a table path
// within 256 characters and a module path within 253, which leaves room for
// the suffix that the module loader's second attempt appends in place.
constexpr std::size_t pathBufferSize = 260;
constexpr std::size_t longestTablePath = 256;
constexpr std::size_t longestModulePath = longestTablePath - 3;

enum class DirectoryOutcome { found, nextDirectory, endSearch };

bool acceptsModifier(std::uint32_t version) noexcept {
    return version >= CORVID_CONVERTER_VERSION && (version & CORVID_ACCEPTS_MODIFIER) != 0;
}

// The state of one open; nothing of it outlives the call.
class OpenSequence {
public:
    OpenSequence(const char *tocode, const char *fromcode) noexcept : tocode_(tocode), fromcode_(fromcode) {}

    ConversionDescriptor *run() noexcept;

private:
    void searchLocaleDirectories() noexcept;
    DirectoryOutcome searchDirectory(std::size_t directoryLength) noexcept;
    ConverterCore *findModule(std::size_t directoryLength, bool &pathTooLong) noexcept;
    DirectoryOutcome initModule(ConverterCore *core) noexcept;
    platform::InputFile openTable(std::size_t directoryLength, bool &pathTooLong) noexcept;
    DirectoryOutcome useTable(platform::InputFile &tableFile) noexcept;
    bool placeAliasedPath(std::size_t directoryLength, std::string_view listPath, std::string_view folder,
                          std::size_t longestPath, bool &pathTooLong) noexcept;
    ConversionDescriptor *endOfSearch() noexcept;

    const char *tocode_;
    const char *fromcode_;
    ConversionNames names_;
    char path_[pathBufferSize] = {};
    ConversionDescriptor *result_ = nullptr; // null: nothing found yet
    bool moduleFailed_ = false;
};

ConversionDescriptor *OpenSequence::run() noexcept {
    const std::int32_t savedErrorNumber = platform::threadErrorNumber();
    if (names_.build(tocode_, fromcode_)) {
        reportOpenStep(OpenStep::conversionName, names_.conversionName());
        reportOpenStep(OpenStep::aliasKey, names_.aliasKey());
        searchLocaleDirectories();
    } else {
        platform::setThreadErrorNumber(ICONV_ENOMEM);
    }
    ConversionDescriptor *const descriptor = endOfSearch();
    if (isUsableHandle(descriptor)) {
        platform::setThreadErrorNumber(savedErrorNumber);
        reportOpenStep(OpenStep::openSucceeded);
        return descriptor;
    }
    reportOpenStep(OpenStep::openFailed);
    return failedHandle();
}

void OpenSequence::searchLocaleDirectories() noexcept {
    SearchCursor cursor = beginSearchPath();
    const std::size_t nameLength = names_.conversionName().size();
    while (searchPathHasMore(cursor)) {
        const std::size_t directoryLength = nextSearchDirectory(cursor, path_, pathBufferSize);
        reportOpenStep(OpenStep::searchDirectory,
                       std::string_view(path_, directoryLength <= pathBufferSize ? directoryLength : 0));
        // The longer of the two paths is directory + tableFolder + name.
        if (directoryLength + platform::tableFolder.size() + nameLength > longestTablePath) {
            reportOpenStep(OpenStep::lengthRuleRefused);
            platform::setThreadErrorNumber(ICONV_ENAMETOOLONG);
            return;
        }
        const DirectoryOutcome outcome = searchDirectory(directoryLength);
        if (outcome != DirectoryOutcome::nextDirectory) {
            return;
        }
    }
    reportOpenStep(OpenStep::searchExhausted);
    platform::setThreadErrorNumber(ICONV_EINVAL);
}

DirectoryOutcome OpenSequence::searchDirectory(std::size_t directoryLength) noexcept {
    bool pathTooLong = false;
    if (ConverterCore *core = findModule(directoryLength, pathTooLong)) {
        const DirectoryOutcome outcome = initModule(core);
        if (outcome != DirectoryOutcome::nextDirectory) {
            return outcome;
        }
    }
    if (pathTooLong) {
        return DirectoryOutcome::endSearch;
    }
    platform::InputFile tableFile = openTable(directoryLength, pathTooLong);
    if (pathTooLong) {
        return DirectoryOutcome::endSearch;
    }
    if (!tableFile) {
        return DirectoryOutcome::nextDirectory;
    }
    return useTable(tableFile);
}

ConverterCore *OpenSequence::findModule(std::size_t directoryLength, bool &pathTooLong) noexcept {
    const std::string_view relative = names_.moduleRelativePath();
    std::memcpy(path_ + directoryLength, relative.data(), relative.size() + 1);
    if (ConverterCore *core = findConverterModule(path_, callSecondLevelEntry)) {
        reportOpenStep(OpenStep::moduleFound, path_);
        return core;
    }
    if (!placeAliasedPath(directoryLength, platform::moduleAliasList, platform::moduleFolder, longestModulePath,
                          pathTooLong)) {
        return nullptr;
    }
    ConverterCore *core = findConverterModule(path_, callSecondLevelEntry);
    if (core != nullptr) {
        reportOpenStep(OpenStep::moduleFound, path_);
    }
    return core;
}

DirectoryOutcome OpenSequence::initModule(ConverterCore *core) noexcept {
    if (names_.hasModifier() && !acceptsModifier(core->header.version)) {
        reportOpenStep(OpenStep::modifierRefused, names_.modifier());
        platform::setThreadErrorNumber(ICONV_EINVAL);
        return DirectoryOutcome::endSearch;
    }
    // A UCS-2 side reaches the module as empty text; a UCS-2 target keeps its modifier.
    const char *targetName = names_.targetIsUcs2() ? names_.modifier() : tocode_;
    const char *sourceName = names_.sourceIsUcs2() ? "" : fromcode_;
    // A core without an init (a broken module) fails like an init that fails.
    ConversionDescriptor *descriptor =
        core->header.init != nullptr ? core->header.init(core, targetName, sourceName) : nullptr;
    if (isUsableHandle(descriptor)) {
        result_ = descriptor;
        return DirectoryOutcome::found;
    }
    // The module's own error number is not passed on: the search goes on.
    reportOpenStep(OpenStep::initFailed, path_);
    moduleFailed_ = true;
    return DirectoryOutcome::nextDirectory;
}

platform::InputFile OpenSequence::openTable(std::size_t directoryLength, bool &pathTooLong) noexcept {
    const std::string_view relative = names_.tableRelativePath();
    std::memcpy(path_ + directoryLength, relative.data(), relative.size() + 1);
    platform::InputFile tableFile = platform::InputFile::open(path_);
    if (tableFile) {
        return tableFile;
    }
    reportOpenStep(OpenStep::tableMissing, path_);
    if (!placeAliasedPath(directoryLength, platform::tableAliasList, platform::tableFolder, longestTablePath,
                          pathTooLong)) {
        return {};
    }
    tableFile = platform::InputFile::open(path_);
    if (!tableFile) {
        reportOpenStep(OpenStep::tableMissing, path_);
    }
    return tableFile;
}

// Looks the alias key up in the directory's list of one kind and, when it is
// listed, writes directory + folder + value into the path buffer. A value
// that would make the path longer than `longestPath` ends the search with
// ENAMETOOLONG, as the length rule does for the conversion name.
bool OpenSequence::placeAliasedPath(std::size_t directoryLength, std::string_view listPath, std::string_view folder,
                                    std::size_t longestPath, bool &pathTooLong) noexcept {
    // The length rule keeps the directory within the path buffer, so the
    // list's path always fits behind it here.
    char listFile[pathBufferSize + 32];
    std::memcpy(listFile, path_, directoryLength);
    std::memcpy(listFile + directoryLength, listPath.data(), listPath.size());
    listFile[directoryLength + listPath.size()] = '\0';
    const HeldAliasList held = holdAliasList(listFile);
    if (!held) {
        reportOpenStep(OpenStep::aliasListMissing, listPath);
        return false;
    }
    const char *value = nullptr;
    if (lookupAlias(names_.aliasKey(), &value, held.list()) != aliasFound) {
        reportOpenStep(OpenStep::aliasNotListed, names_.aliasKey());
        return false;
    }
    reportOpenStep(OpenStep::aliasListed, value);
    const std::size_t valueLength = std::strlen(value);
    if (directoryLength + folder.size() + valueLength > longestPath) {
        reportOpenStep(OpenStep::aliasPathTooLong, value);
        platform::setThreadErrorNumber(ICONV_ENAMETOOLONG);
        pathTooLong = true;
        return false;
    }
    char *out = path_ + directoryLength;
    std::memcpy(out, folder.data(), folder.size());
    std::memcpy(out + folder.size(), value, valueLength + 1);
    return true;
}

DirectoryOutcome OpenSequence::useTable(platform::InputFile &tableFile) noexcept {
    const TableOpenResult table = openTableConverter(tableFile, names_.hasModifier());
    tableFile.close();
    switch (table.outcome) {
    case TableOpenOutcome::descriptor:
        reportOpenStep(OpenStep::tableOpened, path_);
        result_ = table.descriptor;
        return DirectoryOutcome::found;
    case TableOpenOutcome::notATable:
        reportOpenStep(OpenStep::notATable, path_);
        return DirectoryOutcome::nextDirectory;
    case TableOpenOutcome::failed:
        break;
    }
    reportOpenStep(OpenStep::tableRefused, path_);
    return DirectoryOutcome::endSearch;
}

ConversionDescriptor *OpenSequence::endOfSearch() noexcept {
    if (result_ != nullptr) {
        return result_;
    }
    if (moduleFailed_) {
        return failedHandle();
    }
    // Only the caller's own names decide the fallback; a failed load of the
    // UCS-2 alias text here leaves its error number as the open's.
    if (isUcs2Name(tocode_)) {
        reportOpenStep(OpenStep::ucs2NoFallback, tocode_);
        return failedHandle();
    }
    if (isUcs2Name(fromcode_)) {
        reportOpenStep(OpenStep::ucs2NoFallback, fromcode_);
        return failedHandle();
    }
    reportOpenStep(OpenStep::universalFallback);
    ConverterCore *core = universalCore();
    return core->header.init(core, tocode_, fromcode_);
}

// Codeset names often come from outside (a mail header, a web page) and
// become parts of file names: a separator in one could reach a table or a
// module outside the locale directories.
bool isSafeName(std::string_view name) noexcept { return name.find_first_of(platform::pathSeparators) == name.npos; }

} // namespace

ConversionDescriptor *openConversion(const char *tocode, const char *fromcode) noexcept {
    if (tocode == nullptr || fromcode == nullptr || !isSafeName(tocode) || !isSafeName(fromcode)) {
        platform::setThreadErrorNumber(ICONV_EINVAL);
        return failedHandle();
    }
    OpenSequence sequence(tocode, fromcode);
    return sequence.run();
}

} // namespace corvid
