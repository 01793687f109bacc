// The open reports its steps through the observer seam
// (discovery/open_observer.hpp), each with where it happened and why, and
// this file only renders them: nothing here decides what the open tries, so
// the explanation cannot drift from the open itself.
#include "explain_open.hpp"

#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "corvid/iconv.h"
#include "discovery/open_observer.hpp"
#include "error_words.hpp"
#include "formats/table_file.hpp"
#include "platform/platform.hpp"

namespace corvid::tool {
namespace {

// An event with its texts copied: the library's views end with the call, so
// the event's own string_views must not be read afterwards.
struct RecordedEvent {
    // Use this for the step, the source, the reason and the numbers; the texts are to be read from
    // the four strings below.
    OpenEvent event;
    std::string subject;
    std::string detail;
    std::string directory;
    std::string folder;
};

// Records the events; rendering waits until the open has returned, because a
// step is only understood with the ones after it (a module found, then its
// init failing or the open succeeding).
class RecordingObserver final : public OpenObserver {
public:
    void observe(const OpenEvent &event) noexcept override {
        // Copying the texts can throw, and an exception that left this noexcept function would end
        // the program. A lost event therefore only sets the flag, for which explainOpen adds a
        // line.
        try {
            events.push_back({event, std::string(event.subject), std::string(event.detail),
                              std::string(event.directory), std::string(event.folder)});
        } catch (...) {
            incomplete = true; // out of memory: the explanation says so
        }
    }

    std::vector<RecordedEvent> events;
    bool incomplete = false;
};

class InstalledObserver {
public:
    // The observer must outlive this object. The destructor sets null and does not bring back an
    // earlier observer, so two of these must not be nested.
    explicit InstalledObserver(OpenObserver &observer) noexcept { setOpenObserver(&observer); }
    ~InstalledObserver() { setOpenObserver(nullptr); }
    InstalledObserver(const InstalledObserver &) = delete;
    InstalledObserver &operator=(const InstalledObserver &) = delete;
};

// What the host's loader said about each module file it refused (Windows
// tells why: "%1 is not a valid Win32 application", a missing dependency),
// by path; the last word for a path counts.
class LoaderRefusals {
public:
    // The listener gets this object's address, so the object must stay where it was built, which
    // is why copying is deleted.
    LoaderRefusals() noexcept { platform::setModuleLoadFailureListener(&LoaderRefusals::record, this); }
    ~LoaderRefusals() { platform::setModuleLoadFailureListener(nullptr, nullptr); }
    LoaderRefusals(const LoaderRefusals &) = delete;
    LoaderRefusals &operator=(const LoaderRefusals &) = delete;

    // The path must match the recorded text exactly. The pointer leads into the map, so it is good
    // only while this object lives; null means that no refusal was recorded.
    const std::string *reasonFor(const std::string &path) const {
        const auto found = reasons_.find(path);
        return found == reasons_.end() ? nullptr : &found->second;
    }

private:
    static void record(const platform::ModuleLoadFailure &failure, void *context) noexcept {
        try {
            // A code of 126 with an empty text gives "Windows error 126" without a colon. The
            // right side is evaluated before the map is touched, so running out of memory while
            // building the text leaves no empty entry behind.
            static_cast<LoaderRefusals *>(context)->reasons_[std::string(failure.path)] =
                "Windows error " + std::to_string(failure.code) +
                (failure.text.empty() ? std::string() : ": " + std::string(failure.text));
        } catch (...) {
            // out of memory: the line goes without the loader's reason
        }
    }

    std::map<std::string, std::string> reasons_;
};

// The library cannot tell a missing file from one it could not use; the
// explanation looks.
bool fileExists(const std::string &path) {
    // With an error_code, exists() returns false instead of throwing when the path cannot be
    // examined, so such a path is reported like a missing one.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string moduleFileState(const std::string &path, const LoaderRefusals &refusals) {
    // Asked only for paths the open reported as not loaded, so a file that exists counts as one
    // that cannot be loaded. The disk is looked at while rendering, after the open, and shows the
    // state at that moment.
    if (!fileExists(path)) {
        return "no file";
    }
    const std::string *reason = refusals.reasonFor(path);
    return reason != nullptr ? "there, but it cannot be loaded (" + *reason + ")" : "there, but it cannot be loaded";
}

std::string endsWith(const OpenEvent &event) {
    return "the search ends (" + std::to_string(event.endsWith) + ")";
}

std::string listName(OpenSource source) {
    // Any source other than tableAlias is worded as the module list, so only the alias steps may
    // ask.
    return source == OpenSource::tableAlias ? "table alias list" : "module alias list";
}

std::string chosenName(const RecordedEvent &recorded) {
    // A converter found through an alias is named by what it is: tableAlias still gives "table "
    // and the subject. A chain must not come here, as it would be called a module; openSucceeded
    // words it separately.
    const OpenSource source = recorded.event.source;
    const bool table = source == OpenSource::table || source == OpenSource::tableAlias;
    return (table ? "table " : "module ") + recorded.subject;
}

struct OpenSummary {
    bool succeeded = false;
    // Empty when the open failed or its events ended early. An enclosing chain puts this text into
    // its own description.
    std::string chosen;
};

// Renders the recorded events of one open as lines of text: each event
// gives one line, from what the event itself says and from what earlier
// events of the same open told (its names and its directory).
class ExplanationRenderer {
public:
    // Keeps references to all three arguments, so they must outlive the renderer; lines are
    // appended to what the text already holds.
    ExplanationRenderer(const std::vector<RecordedEvent> &events, const LoaderRefusals &refusals, std::string &text)
        : events_(events), refusals_(refusals), text_(text) {}

    // Renders one open, from its first event to its openSucceeded or
    // openFailed, at `depth` levels of indentation.
    OpenSummary renderOpen(int depth) {
        // Each nested call has a level of its own, while next_ is common to all of them. The inner
        // call uses up its events, and the outer loop goes on right after them with its own names
        // intact.
        OpenLevel level;
        while (next_ < events_.size()) {
            const RecordedEvent &recorded = events_[next_++];
            const OpenEvent &event = recorded.event;
            const std::string &subject = recorded.subject;
            switch (event.step) {
            case OpenStep::conversionName:
                if (!level.conversionName.empty()) {
                    // An open inside this one that is not a half of the
                    // chain through UCS-2: a module's init opening a
                    // conversion of its own.
                    --next_;
                    line(depth, "an open made by the converter itself:");
                    // The step back hands the conversionName event to the nested call, which finds
                    // its own level empty and takes the name as its own. Without it that open
                    // would be shown without its name. The result is dropped, since this open does
                    // not choose by it.
                    renderOpen(depth + 1);
                    break;
                }
                level.conversionName = subject;
                line(depth, "conversion name " + subject + " (file name of modules and tables)");
                break;
            case OpenStep::aliasKey:
                level.aliasKey = subject;
                line(depth, "alias key " + subject + " (looked up in iconv.lst lists)");
                break;
            case OpenStep::searchDirectory:
                // Kept for the alias steps that follow, whose events give the list's path relative
                // to this directory.
                level.directory = subject;
                // An empty subject stands for a directory that was too long to be reported, so the
                // limit is shown instead.
                line(depth, "directory " + (subject.empty()
                                                ? "(longer than " + std::to_string(event.limit) + " characters)"
                                                : subject));
                break;
            case OpenStep::lengthRuleRefused:
                // With no directory in the event there is no full path to show, so the line speaks
                // of the directory alone.
                if (recorded.directory.empty()) {
                    line(depth + 1, "length rule: the directory alone is too long: " + endsWith(event));
                    break;
                }
                // Directory, folder and name are joined without adding separators, so the folder
                // has to bring its own. A length of 260 against a limit of 255 reads "would be 260
                // characters, more than 255".
                line(depth + 1, "length rule: " + recorded.directory + recorded.folder + subject + " would be " +
                                    std::to_string(event.length) + " characters, more than " +
                                    std::to_string(event.limit) + ": " + endsWith(event));
                break;
            case OpenStep::moduleNotLoaded:
                // One event covers two paths, detail and subject. Each gets its own state, because
                // one file may be absent while the other is there and was refused.
                line(depth + 1, "module " + recorded.detail + ": " + moduleFileState(recorded.detail, refusals_) + "; " +
                                    subject + ": " + moduleFileState(subject, refusals_));
                break;
            case OpenStep::moduleNoEntry:
                line(depth + 1, "module " + subject + ": loaded, but it exports no \"instantiate\"");
                break;
            case OpenStep::moduleRefused:
                line(depth + 1, "module " + subject + ": its \"instantiate\" gave no usable core");
                break;
            case OpenStep::moduleFound:
                line(depth + 1, "module " + subject + ": core found");
                break;
            case OpenStep::aliasListMissing:
                line(depth + 1, listName(event.source) + " " + level.directory + subject +
                                    ": no list (missing, unreadable or without entries)");
                break;
            case OpenStep::aliasNotListed:
                line(depth + 1, listName(event.source) + " " + level.directory + recorded.detail + ": " + subject +
                                    " is not listed");
                break;
            case OpenStep::aliasListed:
                // Here the subject is the value found in the list, so the name left of the arrow
                // comes from the earlier aliasKey event. In aliasNotListed the subject is the name
                // itself.
                line(depth + 1, listName(event.source) + " " + level.directory + recorded.detail + ": " +
                                    level.aliasKey + " -> " + subject);
                break;
            case OpenStep::aliasPathTooLong:
                line(depth + 1, "the path for " + subject + " would be too long: " + endsWith(event));
                break;
            case OpenStep::modifierRefused:
                line(depth + 1, "the core of " + recorded.detail + " takes no modifier, and " + subject +
                                    " is one: " + endsWith(event));
                break;
            case OpenStep::initFailed:
                line(depth + 1, "module " + subject +
                                    ": its init gave no descriptor; the search goes on, and no chain through "
                                    "UCS-2 will follow");
                break;
            case OpenStep::tableMissing:
                // The event does not tell a missing table from one that would not open, so the
                // disk is asked, as for modules.
                line(depth + 1, "table " + subject + ": " + (fileExists(subject) ? "cannot be opened" : "no file"));
                break;
            case OpenStep::notATable:
                line(depth + 1, "table " + subject + ": not a table (shorter than " + std::to_string(tableFileSize) +
                                    " bytes, or its type byte is not \"" +
                                    std::string(1, static_cast<char>(plainTableType)) + "\" or \"" +
                                    std::string(1, static_cast<char>(markedTableType)) + "\")");
                break;
            case OpenStep::tableRefused:
                // Any reason other than modifier is worded as lack of memory, so a further reason
                // for this step needs a wording here.
                line(depth + 1, "table " + subject +
                                    (event.reason == OpenReason::modifier ? ": a table takes no modifier: "
                                                                          : ": out of memory: ") +
                                    endsWith(event));
                break;
            case OpenStep::tableOpened:
                line(depth + 1, "table " + subject + ": table converter built");
                break;
            case OpenStep::searchExhausted:
                line(depth, "search path exhausted (" + std::to_string(event.endsWith) + ")");
                break;
            case OpenStep::ucs2NoFallback:
                line(depth, subject + " is a UCS-2 name: no chain through UCS-2");
                break;
            case OpenStep::universalFallback:
                line(depth, "nothing found, and neither name is a UCS-2 name: chaining through UCS-2");
                break;
            case OpenStep::chainFirstHalf:
                // Remembered for openSucceeded, whose event for a chain does not name the halves.
                level.chainSource = subject;
                line(depth + 1, "step 1: " + subject + " -> UCS-2");
                // The half is a complete open whose events come next. The nested call reads them
                // up to their own closing step and returns there, so the following event belongs
                // to this level again. A half that fails leaves firstHalf empty.
                level.firstHalf = renderOpen(depth + 2).chosen;
                break;
            case OpenStep::chainSecondHalf:
                level.chainTarget = subject;
                line(depth + 1, "step 2: UCS-2 -> " + subject);
                level.secondHalf = renderOpen(depth + 2).chosen;
                break;
            case OpenStep::openSucceeded: {
                // For a chain from A to B the text reads "Universal UCS converter (A -> UCS-2:
                // table x; UCS-2 -> B: module y)", where both halves are the chosen texts of the
                // nested opens.
                const std::string chosen = event.source == OpenSource::chain
                                               ? "Universal UCS converter (" + level.chainSource +
                                                     " -> UCS-2: " + level.firstHalf + "; UCS-2 -> " +
                                                     level.chainTarget + ": " + level.secondHalf + ")"
                                               : chosenName(recorded);
                line(depth, "chosen: " + chosen);
                // Ends this level only; a caller that renders a chain or an inner open continues
                // with the next event.
                return {true, chosen};
            }
            case OpenStep::openFailed:
                line(depth, "no converter");
                return {false, {}};
            }
        }
        // The events ran out before a closing step, as can happen when recording lost some. The
        // lines rendered so far stay in the text.
        return {false, {}};
    }

private:
    // What earlier events of one open told.
    struct OpenLevel {
        std::string conversionName;
        std::string aliasKey;
        std::string directory;
        std::string chainSource;
        std::string chainTarget;
        std::string firstHalf;
        std::string secondHalf;
    };

    void line(int depth, const std::string &content) {
        // Two spaces a level, so depth 3 indents by six. The depth must not be negative, since the
        // cast would turn it into a huge count.
        text_.append(static_cast<std::size_t>(2 * depth), ' ');
        text_ += content;
        text_ += '\n';
    }

    const std::vector<RecordedEvent> &events_;
    const LoaderRefusals &refusals_;
    std::string &text_;
    // Index of the next event to read. It only starts at 0 once, so a renderer goes through its
    // events a single time.
    std::size_t next_ = 0;
};

std::string searchPathDescription() {
    const std::optional<std::string_view> locpath = platform::environmentValue("LOCPATH");
    const std::string defaultDirectory(platform::defaultLocaleDirectory);
    // A variable that is set but empty is described like one that is not set.
    if (!locpath || locpath->empty()) {
        return "LOCPATH not set: only the default directory " + defaultDirectory;
    }
    // Without this case the default directory would be named twice. Only an exact match counts:
    // the same directory with a slash added gets the longer description below.
    if (*locpath == defaultDirectory) {
        return "LOCPATH=" + defaultDirectory + ", the default directory itself";
    }
    return "LOCPATH=" + std::string(*locpath) + ", then " + defaultDirectory;
}

} // namespace

bool explainOpen(const std::string &toCode, const std::string &fromCode, std::FILE *out) {
    RecordingObserver observer;
    // Must exist before the open, to hear of refusals during it, and until the rendering, which
    // asks it for the reasons.
    const LoaderRefusals refusals;
    IconvHandle conversion = ICONV_INVALID_HANDLE;
    std::int32_t errorNumber = 0;
    {
        // The inner block takes the observer away before iconvClose and the rendering, so the
        // record holds the steps of the open alone.
        InstalledObserver installed(observer);
        conversion = iconvOpen(toCode.c_str(), fromCode.c_str());
        // Fetched right after the open, before iconvClose is called; it is used only when no
        // conversion was found.
        errorNumber = iconvError();
    }
    const bool found = conversion != ICONV_INVALID_HANDLE;
    if (found) {
        iconvClose(conversion);
    }

    std::string text = "open " + fromCode + " -> " + toCode + "\n";
    text += "search path: " + searchPathDescription() + "\n";
    ExplanationRenderer renderer(observer.events, refusals, text);
    // Depth 1 sets the steps two spaces in, below the two heading lines.
    const OpenSummary summary = renderer.renderOpen(1);
    if (observer.incomplete) {
        text += "(memory ran out while recording: steps are missing)\n";
    }
    // The handle decides and not the summary, so events lost while recording cannot turn a found
    // conversion into a failure; at worst the chosen text is empty.
    if (found) {
        text += "result: " + summary.chosen + "\n";
    } else {
        text += "result: no conversion from " + fromCode + " to " + toCode + ": " + errorWords(errorNumber) + " (" +
                std::to_string(errorNumber) + ")\n";
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return found;
}

} // namespace corvid::tool
