#include "open/open_conversion.hpp"

#include <cstdint>
#include <cstring>

#include "converters/conversion_calls.hpp"
#include "converters/table_converter.hpp"
#include "discovery/alias_list.hpp"
#include "discovery/alias_list_cache.hpp"
#include "discovery/converter_modules.hpp"
#include "discovery/open_observer.hpp"
#include "discovery/search_path.hpp"
#include "discovery/ucs2_names.hpp"
#include "formats/locale_paths.hpp"
#include "open/Universal_UCS_Conv.hpp"
#include "open/conversion_names.hpp"
#include "platform/platform.hpp"

namespace corvid {
namespace {

// Every path the open builds fits here: the length rule keeps a table path
// within longestLocalePath characters and a module path within
// longestModulePath, with its suffix appended in place behind it.
constexpr std::size_t pathBufferSize = 260;
static_assert(longestModulePath + platform::moduleSuffix.size() < pathBufferSize && longestLocalePath < pathBufferSize,
              "the path buffer holds the longest path, a module suffix and the terminator");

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
    bool placeAliasedPath(std::size_t directoryLength, OpenSource source, std::string_view listPath,
                          std::string_view folder, std::size_t longestPath, bool &pathTooLong) noexcept;
    ConversionDescriptor *endOfSearch() noexcept;
    void reportLengthRule(std::size_t directoryLength) const noexcept;

    const char *tocode_;
    const char *fromcode_;
    ConversionNames names_;
    char path_[pathBufferSize] = {};
    ConversionDescriptor *result_ = nullptr; // null: nothing found yet
    bool moduleFailed_ = false;
    OpenSource moduleSource_ = OpenSource::none; // where the module in hand came from
    OpenSource tableSource_ = OpenSource::none;  // where the table file in hand came from
    OpenSource chosenSource_ = OpenSource::none; // where result_ came from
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
        const bool fromFile = chosenSource_ != OpenSource::chain;
        reportOpenStep(OpenStep::openSucceeded, fromFile ? std::string_view(path_) : std::string_view(),
                       chosenSource_);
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
        if (openIsObserved()) {
            OpenEvent event{OpenStep::searchDirectory};
            event.subject = std::string_view(path_, directoryLength <= pathBufferSize ? directoryLength : 0);
            event.length = directoryLength;
            event.limit = longestLocalePath;
            reportOpenEvent(event);
        }
        // The longer of the two paths is directory + tableFolder + name.
        if (breaksLengthRule(directoryLength, platform::tableFolder.size() + nameLength)) {
            reportLengthRule(directoryLength);
            platform::setThreadErrorNumber(ICONV_ENAMETOOLONG);
            return;
        }
        const DirectoryOutcome outcome = searchDirectory(directoryLength);
        if (outcome != DirectoryOutcome::nextDirectory) {
            return;
        }
    }
    OpenEvent exhausted{OpenStep::searchExhausted};
    exhausted.endsWith = ICONV_EINVAL;
    reportOpenEvent(exhausted);
    platform::setThreadErrorNumber(ICONV_EINVAL);
}

void OpenSequence::reportLengthRule(std::size_t directoryLength) const noexcept {
    if (!openIsObserved()) {
        return;
    }
    OpenEvent event{OpenStep::lengthRuleRefused};
    event.subject = names_.conversionName();
    event.directory = std::string_view(path_, directoryLength <= pathBufferSize ? directoryLength : 0);
    event.folder = platform::tableFolder;
    event.length = directoryLength + platform::tableFolder.size() + event.subject.size();
    event.limit = longestLocalePath;
    event.endsWith = ICONV_ENAMETOOLONG;
    reportOpenEvent(event);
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
    moduleSource_ = OpenSource::module;
    if (ConverterCore *core = findConverterModule(path_, callSecondLevelEntry)) {
        reportOpenStep(OpenStep::moduleFound, path_, moduleSource_);
        return core;
    }
    if (!placeAliasedPath(directoryLength, OpenSource::moduleAlias, platform::moduleAliasList, platform::moduleFolder,
                          longestModulePath, pathTooLong)) {
        return nullptr;
    }
    moduleSource_ = OpenSource::moduleAlias;
    ConverterCore *core = findConverterModule(path_, callSecondLevelEntry);
    if (core != nullptr) {
        reportOpenStep(OpenStep::moduleFound, path_, moduleSource_);
    }
    return core;
}

DirectoryOutcome OpenSequence::initModule(ConverterCore *core) noexcept {
    if (names_.hasModifier() && !acceptsModifier(core->header.version)) {
        OpenEvent event{OpenStep::modifierRefused, moduleSource_};
        event.subject = names_.modifier();
        event.detail = path_;
        event.endsWith = ICONV_EINVAL;
        event.reason = OpenReason::modifier;
        reportOpenEvent(event);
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
        chosenSource_ = moduleSource_;
        return DirectoryOutcome::found;
    }
    // The module's own error number is not passed on: the search goes on.
    reportOpenStep(OpenStep::initFailed, path_, moduleSource_);
    moduleFailed_ = true;
    return DirectoryOutcome::nextDirectory;
}

platform::InputFile OpenSequence::openTable(std::size_t directoryLength, bool &pathTooLong) noexcept {
    const std::string_view relative = names_.tableRelativePath();
    std::memcpy(path_ + directoryLength, relative.data(), relative.size() + 1);
    tableSource_ = OpenSource::table;
    platform::InputFile tableFile = platform::InputFile::open(path_);
    if (tableFile) {
        return tableFile;
    }
    reportOpenStep(OpenStep::tableMissing, path_, tableSource_);
    if (!placeAliasedPath(directoryLength, OpenSource::tableAlias, platform::tableAliasList, platform::tableFolder,
                          longestLocalePath, pathTooLong)) {
        return {};
    }
    tableSource_ = OpenSource::tableAlias;
    tableFile = platform::InputFile::open(path_);
    if (!tableFile) {
        reportOpenStep(OpenStep::tableMissing, path_, tableSource_);
    }
    return tableFile;
}

// Looks the alias key up in the directory's list of one kind and, when it is
// listed, writes directory + folder + value into the path buffer. A value
// that would make the path longer than `longestPath` ends the search with
// ENAMETOOLONG, as the length rule does for the conversion name.
bool OpenSequence::placeAliasedPath(std::size_t directoryLength, OpenSource source, std::string_view listPath,
                                    std::string_view folder, std::size_t longestPath, bool &pathTooLong) noexcept {
    // The length rule keeps the directory within the path buffer, so the
    // list's path always fits behind it here.
    char listFile[pathBufferSize + 32];
    std::memcpy(listFile, path_, directoryLength);
    std::memcpy(listFile + directoryLength, listPath.data(), listPath.size());
    listFile[directoryLength + listPath.size()] = '\0';
    const HeldAliasList held = holdAliasList(listFile);
    if (!held) {
        reportOpenStep(OpenStep::aliasListMissing, listPath, source);
        return false;
    }
    const char *value = nullptr;
    if (lookupAlias(names_.aliasKey(), &value, held.list()) != aliasFound) {
        OpenEvent notListed{OpenStep::aliasNotListed, source};
        notListed.subject = names_.aliasKey();
        notListed.detail = listPath;
        reportOpenEvent(notListed);
        return false;
    }
    OpenEvent listed{OpenStep::aliasListed, source};
    listed.subject = value;
    listed.detail = listPath;
    reportOpenEvent(listed);
    const std::size_t valueLength = std::strlen(value);
    if (breaksLengthRule(directoryLength, folder.size() + valueLength, longestPath)) {
        OpenEvent tooLong{OpenStep::aliasPathTooLong, source};
        tooLong.subject = value;
        tooLong.folder = folder;
        tooLong.length = directoryLength + folder.size() + valueLength;
        tooLong.limit = longestPath;
        tooLong.endsWith = ICONV_ENAMETOOLONG;
        reportOpenEvent(tooLong);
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
        reportOpenStep(OpenStep::tableOpened, path_, tableSource_);
        result_ = table.descriptor;
        chosenSource_ = tableSource_;
        return DirectoryOutcome::found;
    case TableOpenOutcome::notATable:
        reportOpenStep(OpenStep::notATable, path_, tableSource_);
        return DirectoryOutcome::nextDirectory;
    case TableOpenOutcome::failed:
        break;
    }
    // The table converter refuses a modifier (EINVAL) or has no memory (ENOMEM).
    OpenEvent refused{OpenStep::tableRefused, tableSource_};
    refused.subject = path_;
    refused.endsWith = platform::threadErrorNumber();
    refused.reason = refused.endsWith == ICONV_EINVAL ? OpenReason::modifier : OpenReason::outOfMemory;
    reportOpenEvent(refused);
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
    reportOpenStep(OpenStep::universalFallback, {}, OpenSource::chain);
    chosenSource_ = OpenSource::chain;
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
