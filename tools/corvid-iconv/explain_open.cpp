// The open reports its steps through the observer seam (open/open_observer.hpp)
// and this file only renders them: nothing here decides what the open tries,
// so the explanation cannot drift from the open itself.
#include "explain_open.hpp"

#include <filesystem>
#include <string_view>
#include <vector>

#include "corvid/iconv.h"
#include "discovery/open_observer.hpp"
#include "error_words.hpp"
#include "platform/host_paths.hpp"
#include "platform/platform.hpp"

namespace corvid::tool {
namespace {

struct RecordedStep {
    OpenStep step;
    std::string subject;
};

// Records the steps; rendering waits until the open has returned, because a
// step is only understood with the ones after it (a module found, then its
// init failing or the open succeeding).
class RecordingObserver final : public OpenObserver {
public:
    void observe(OpenStep step, std::string_view subject) noexcept override {
        try {
            steps.push_back({step, std::string(subject)});
        } catch (...) {
            incomplete = true; // out of memory: the explanation says so
        }
    }

    std::vector<RecordedStep> steps;
    bool incomplete = false;
};

class InstalledObserver {
public:
    explicit InstalledObserver(OpenObserver &observer) noexcept { setOpenObserver(&observer); }
    ~InstalledObserver() { setOpenObserver(nullptr); }
    InstalledObserver(const InstalledObserver &) = delete;
    InstalledObserver &operator=(const InstalledObserver &) = delete;
};

std::string fileState(const std::string &path) {
    std::error_code error;
    return std::filesystem::exists(path, error) ? "there, but it cannot be loaded" : "no file";
}

struct OpenSummary {
    bool succeeded = false;
    std::string chosen;
};

class ExplanationRenderer {
public:
    ExplanationRenderer(const std::vector<RecordedStep> &steps, std::string &text) : steps_(steps), text_(text) {}

    bool finished() const noexcept { return next_ >= steps_.size(); }

    // Renders one open, from its first step to its openSucceeded or
    // openFailed, at `depth` levels of indentation.
    OpenSummary renderOpen(const std::string &toCode, const std::string &fromCode, int depth) {
        OpenLevel level;
        level.hasModifier = toCode.find('@') != std::string::npos;
        while (next_ < steps_.size()) {
            const RecordedStep &recorded = steps_[next_++];
            const std::string &subject = recorded.subject;
            switch (recorded.step) {
            case OpenStep::conversionName:
                if (!level.conversionName.empty()) {
                    // An open inside this one that is not the chain through
                    // UCS-2: a module's init opening a conversion of its own.
                    --next_;
                    line(depth, "an open made by the converter itself:");
                    renderOpen("?", "?", depth + 1);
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
                // An element too long for the open's path buffer comes without its text.
                level.directory = subject;
                level.inTablePhase = false;
                line(depth, "directory " + (subject.empty() ? "(longer than 256 characters)" : subject));
                break;
            case OpenStep::lengthRuleRefused:
                if (level.directory.empty()) {
                    line(depth + 1, "length rule: the directory alone is too long: the search ends (86)");
                    break;
                }
                line(depth + 1, "length rule: " + level.directory + std::string(platform::tableFolder) +
                                    level.conversionName + " would be " +
                                    std::to_string(level.directory.size() + platform::tableFolder.size() +
                                                   level.conversionName.size()) +
                                    " characters, more than 256: the search ends (86)");
                break;
            case OpenStep::moduleNotLoaded: {
                // Reported after the second attempt, with the suffix appended.
                std::string base = subject;
                if (base.ends_with(platform::moduleSuffix)) {
                    base.resize(base.size() - platform::moduleSuffix.size());
                }
                line(depth + 1, "module " + base + ": " + fileState(base) + "; " + subject + ": " + fileState(subject));
                break;
            }
            case OpenStep::moduleNoEntry:
                line(depth + 1, "module " + subject + ": loaded, but it exports no \"instantiate\"");
                break;
            case OpenStep::moduleRefused:
                line(depth + 1, "module " + subject + ": its \"instantiate\" gave no usable core");
                break;
            case OpenStep::moduleFound:
                level.modulePath = subject;
                line(depth + 1, "module " + subject + ": core found");
                level.candidate = "module " + subject;
                break;
            case OpenStep::aliasListMissing:
                line(depth + 1, listName(subject) + " " + level.directory + subject +
                                    ": no list (missing, unreadable or without entries)");
                break;
            case OpenStep::aliasNotListed:
                line(depth + 1, listName(level) + " " + level.directory + listPath(level) + ": " + subject +
                                    " is not listed");
                break;
            case OpenStep::aliasListed:
                line(depth + 1, listName(level) + " " + level.directory + listPath(level) + ": " + level.aliasKey +
                                    " -> " + subject);
                break;
            case OpenStep::aliasPathTooLong:
                line(depth + 1, "the path for " + subject + " would be too long: the search ends (86)");
                break;
            case OpenStep::modifierRefused:
                line(depth + 1, "the core of " + level.modulePath + " takes no modifier, and " + subject +
                                    " is one: the search ends (36)");
                level.candidate.clear();
                break;
            case OpenStep::initFailed:
                line(depth + 1, "module " + subject +
                                    ": its init gave no descriptor; the search goes on, and no chain through "
                                    "UCS-2 will follow");
                level.candidate.clear();
                break;
            case OpenStep::tableMissing: {
                level.inTablePhase = true;
                std::error_code error;
                line(depth + 1, "table " + subject + ": " +
                                    (std::filesystem::exists(subject, error) ? "cannot be opened" : "no file"));
                break;
            }
            case OpenStep::notATable:
                level.inTablePhase = true;
                line(depth + 1, "table " + subject +
                                    ": not a table (shorter than 288 bytes, or its type byte is not \"s\" or \"2\")");
                break;
            case OpenStep::tableRefused:
                level.inTablePhase = true;
                line(depth + 1, "table " + subject + (level.hasModifier
                                                          ? ": a table takes no modifier: the search ends (36)"
                                                          : ": out of memory: the search ends (13)"));
                break;
            case OpenStep::tableOpened:
                level.inTablePhase = true;
                line(depth + 1, "table " + subject + ": table converter built");
                level.candidate = "table " + subject;
                break;
            case OpenStep::searchExhausted:
                line(depth, "search path exhausted (36)");
                break;
            case OpenStep::ucs2NoFallback:
                line(depth, subject + " is a UCS-2 name: no chain through UCS-2");
                break;
            case OpenStep::universalFallback:
                level.candidate = renderChain(toCode, fromCode, depth);
                break;
            case OpenStep::openSucceeded:
                line(depth, "chosen: " + level.candidate);
                return {true, level.candidate};
            case OpenStep::openFailed:
                line(depth, "no converter");
                return {false, {}};
            }
        }
        return {false, {}};
    }

private:
    struct OpenLevel {
        std::string conversionName;
        std::string aliasKey;
        std::string directory;
        std::string modulePath;
        std::string candidate;
        bool inTablePhase = false; // the module sources of the directory are done
        bool hasModifier = false;
    };

    // The two halves are ordinary opens; the first failing ends the chain.
    std::string renderChain(const std::string &toCode, const std::string &fromCode, int depth) {
        line(depth, "nothing found, and neither name is a UCS-2 name: chaining through UCS-2");
        line(depth + 1, "step 1: " + fromCode + " -> UCS-2");
        const OpenSummary first = renderOpen("UCS-2", fromCode, depth + 2);
        if (!first.succeeded) {
            return {};
        }
        line(depth + 1, "step 2: UCS-2 -> " + toCode);
        const OpenSummary second = renderOpen(toCode, "UCS-2", depth + 2);
        if (!second.succeeded) {
            return {};
        }
        return "Universal UCS converter (" + fromCode + " -> UCS-2: " + first.chosen + "; UCS-2 -> " + toCode +
               ": " + second.chosen + ")";
    }

    // Alias outcomes name no list: the module list is looked up before the
    // directory's first table step, the table list after it.
    static std::string listPath(const OpenLevel &level) {
        return std::string(level.inTablePhase ? platform::tableAliasList : platform::moduleAliasList);
    }
    static std::string listName(const OpenLevel &level) {
        return level.inTablePhase ? "table alias list" : "module alias list";
    }
    static std::string listName(std::string_view path) {
        return path == platform::tableAliasList ? "table alias list" : "module alias list";
    }

    void line(int depth, const std::string &content) {
        text_.append(static_cast<std::size_t>(2 * depth), ' ');
        text_ += content;
        text_ += '\n';
    }

    const std::vector<RecordedStep> &steps_;
    std::string &text_;
    std::size_t next_ = 0;
};

std::string searchPathDescription() {
    const std::optional<std::string_view> locpath = platform::environmentValue("LOCPATH");
    const std::string defaultDirectory(platform::defaultLocaleDirectory);
    if (!locpath || locpath->empty()) {
        return "LOCPATH not set: only the default directory " + defaultDirectory;
    }
    if (*locpath == defaultDirectory) {
        return "LOCPATH=" + defaultDirectory + ", the default directory itself";
    }
    return "LOCPATH=" + std::string(*locpath) + ", then " + defaultDirectory;
}

} // namespace

bool explainOpen(const std::string &toCode, const std::string &fromCode, std::FILE *out) {
    RecordingObserver observer;
    IconvHandle conversion = ICONV_INVALID_HANDLE;
    std::int32_t errorNumber = 0;
    {
        InstalledObserver installed(observer);
        conversion = iconvOpen(toCode.c_str(), fromCode.c_str());
        errorNumber = iconvError();
    }
    const bool found = conversion != ICONV_INVALID_HANDLE;
    if (found) {
        iconvClose(conversion);
    }

    std::string text = "open " + fromCode + " -> " + toCode + "\n";
    text += "search path: " + searchPathDescription() + "\n";
    ExplanationRenderer renderer(observer.steps, text);
    const OpenSummary summary = renderer.renderOpen(toCode, fromCode, 1);
    if (observer.incomplete) {
        text += "(memory ran out while recording: steps are missing)\n";
    }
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
