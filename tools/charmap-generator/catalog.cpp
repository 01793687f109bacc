/*
 * Builds the catalog of codesets out of the system's charmaps, a hand-written list, glibc's own
 * conversions and its gconv aliases. buildCatalog first collects candidates, the listed codesets
 * in list order and then the charmaps no listed line used. It next turns single-byte charmaps into
 * byte maps, dropping unlisted ones that come out empty, and only then gives out spellings, where
 * the first codeset to claim a name keeps it. Until the end, the codesets and the pointers to
 * their charmaps run side by side in two vectors, so an index must mean the same codeset in both.
 * A listed codeset whose charmap is absent or maps nothing throws, while dropped spellings and
 * passed-over charmaps are recorded in the catalog's notes.
 */
#include "catalog.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "amendments.hpp"
#include "charmap.hpp"
#include "codeset_list.hpp"
#include "gconv_aliases.hpp"
#include "glibc_byte_maps.hpp"
#include "glibc_multibyte_maps.hpp"
#include "glibc_iso2022_sets.hpp"
#include "gzip_text.hpp"
#include "ucs_names.hpp"

namespace charmapgen {
namespace {

// A spelling must survive the trip through an alias list (a token of
// graphic bytes that does not begin a comment or end the list), through
// the open, which refuses names holding a directory separator, and into
// the modules' name buffers (longestSpelling in modules/common).
bool usableSpelling(const std::string &name) {
    // The limit is inclusive: a name of 63 characters passes and one of 64 is refused. '#' and ';'
    // are refused only as the first character, so a name may hold them further on.
    constexpr std::size_t longestSpelling = 63;
    if (name.empty() || name.size() > longestSpelling || name[0] == '#' || name[0] == ';') {
        return false;
    }
    // The range 0x21..0x7E leaves out the space, control characters, DEL and every byte from 0x80
    // up. Both separators are refused whatever the host, so one list of names holds for all
    // platforms.
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x21 && byte <= 0x7E && c != '/' && c != '\\';
    });
}

// Looks for the <mb_cur_max> line in the first part of a charmap. A missing line or value answers
// false, which only means "not known to be multi-byte": the caller then parses the whole file and
// decides from its entries.
bool declaresMultiByte(std::string head) {
    // The added newline lets one search string match the keyword at the start of a line only, the
    // very first line included.
    head.insert(0, "\n");
    const std::size_t keyword = head.find("\n<mb_cur_max>");
    if (keyword == std::string::npos) {
        return false;
    }
    // The search string is 13 characters long, so +14 also steps over the one separator after it.
    // For "<mb_cur_max> 2" the keyword is found at 0 and the value '2' at 14; further blanks are
    // skipped by the search.
    const std::size_t value = head.find_first_not_of(" \t", keyword + 14);
    // Only the first digit is examined: '2' to '9' means multi-byte, while '1' leaves the decision
    // to the full parse.
    return value != std::string::npos && head[value] > '1' && head[value] <= '9';
}

// Returns the single-byte charmaps keyed by file name without ".gz". Multi-byte ones are still
// counted in charmapsRead, but are only named in one collective note; buildCatalog reads those it
// needs again, one by one.
std::map<std::string, Charmap> readSingleByteCharmaps(const std::filesystem::path &directory, Catalog &catalog) {
    std::vector<std::filesystem::path> files;
    for (const auto &item : std::filesystem::directory_iterator(directory)) {
        if (item.path().extension() == ".gz") {
            files.push_back(item.path());
        }
    }
    // A directory is iterated in no particular order; sorting keeps the note below, and the file
    // that a failure names, the same from run to run.
    std::sort(files.begin(), files.end());
    std::map<std::string, Charmap> charmaps;
    std::string multiByte;
    for (const auto &file : files) {
        const std::string name = file.stem().string();
        // The multi-byte charmaps are most of the bytes to inflate; their
        // header already says what they are.
        const std::optional<std::string> head = readGzipFile(file, 4096);
        if (head && declaresMultiByte(*head)) {
            ++catalog.charmapsRead;
            multiByte += " " + name;
            continue;
        }
        // A head that could not be read is no error in itself. This full read settles it, and a
        // file that fails here stops the whole build, even if no listed codeset uses it.
        const std::optional<std::string> text = readGzipFile(file);
        if (!text) {
            throw std::runtime_error("cannot read the charmap " + file.string());
        }
        ++catalog.charmapsRead;
        Charmap charmap = parseCharmap(*text, name);
        // Catches the charmaps whose header did not show them to be multi-byte but whose entries
        // do.
        if (!isSingleByte(charmap)) {
            multiByte += " " + name;
            continue;
        }
        charmaps.emplace(name, std::move(charmap));
    }
    if (!multiByte.empty()) {
        catalog.notes.push_back("charmaps with sequences of more than one byte, passed over:" + multiByte);
    }
    return charmaps;
}

// Gives each upper-cased name to the first codeset that claims it. Precedence therefore lies
// wholly in the order of the calls to claim(), and catalog.ucs2Names must be filled before the
// first of them.
class SpellingRegistry {
public:
    explicit SpellingRegistry(Catalog &catalog) : catalog_(catalog) {}

    // Adds `written` to the codeset's spellings, or leaves a note saying why not. A repeated claim
    // by the owner adds nothing and keeps the first source, so callers may offer the same name
    // several times.
    void claim(Codeset &codeset, const std::string &written, const std::string &source, bool inTableList) {
        const std::string name = upperCased(written);
        if (!usableSpelling(name)) {
            catalog_.notes.push_back("spelling " + written + " of " + codeset.canonical +
                                     ": dropped, not usable as a codeset name");
            return;
        }
        // UCS-2 names are reserved: no codeset may take one, not even as its canonical name.
        if (std::find(catalog_.ucs2Names.begin(), catalog_.ucs2Names.end(), name) != catalog_.ucs2Names.end()) {
            catalog_.notes.push_back("spelling " + written + " of " + codeset.canonical + ": dropped, a UCS-2 name");
            return;
        }
        const auto [owner, inserted] = owners_.emplace(name, codeset.canonical);
        if (!inserted) {
            if (owner->second != codeset.canonical) {
                catalog_.notes.push_back("spelling " + written + " of " + codeset.canonical +
                                         ": dropped, already a name of " + owner->second);
            } else if (inTableList) {
                // The owner claims its name again, now for the table list. The flag can only go
                // from false to true, so a later claim with false does not take the name off the
                // list.
                for (Spelling &spelling : codeset.spellings) {
                    spelling.inTableList = spelling.inTableList || spelling.name == name;
                }
            }
            return;
        }
        codeset.spellings.push_back({name, source, inTableList});
    }

private:
    Catalog &catalog_;
    // Upper-cased spelling to the canonical name of the codeset that owns it.
    std::map<std::string, std::string> owners_;
};

// "UCS-2" comes first even if the file does not hold it. The remaining names keep the file's
// order, and those differing only in case are merged.
std::vector<std::string> ucs2NamesOf(const std::filesystem::path &path) {
    std::vector<std::string> names{"UCS-2"};
    for (const std::string &token : readUcs2Tokens(path)) {
        const std::string name = upperCased(token);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}


// glibc's module names are its canonical names; a module is one of ours
// when its name, or else one of its aliases, is a name the codeset already
// answers to or one its charmap gives (glibc's ISO_2033 is the charmap
// ISO_2033-1983). Each alias of such a module, and the module's own name,
// becomes a "glibc" spelling of the codeset.
void claimGconvAliases(const std::vector<GconvAlias> &aliases, Catalog &catalog, SpellingRegistry &registry) {
    // These pointers go into catalog.codesets, so that vector must not grow or shrink while this
    // function runs; claim() only extends the spellings inside a codeset. As emplace keeps the
    // first entry, a name shared by two codesets leads to the earlier one.
    std::map<std::string, Codeset *> codesetNamed;
    for (Codeset &codeset : catalog.codesets) {
        for (const Spelling &spelling : codeset.spellings) {
            codesetNamed.emplace(spelling.name, &codeset);
        }
        for (const std::string &name : codeset.referenceNames) {
            codesetNamed.emplace(upperCased(name), &codeset);
        }
    }
    std::map<std::string, Codeset *> moduleCodeset;
    // The first pass matches modules by their own name, the second by alias. Since emplace never
    // replaces, an alias can place only a module whose name matched nothing, and the first alias
    // that matches decides.
    for (const bool byAlias : {false, true}) {
        for (const GconvAlias &alias : aliases) {
            const auto found = codesetNamed.find(byAlias ? alias.alias : alias.module);
            if (found != codesetNamed.end()) {
                moduleCodeset.emplace(alias.module, found->second);
            }
        }
    }
    // Claiming waits until every module has been placed, because the alias that identifies a
    // module may come after others of the same module. The set names each unknown module once, in
    // sorted order.
    std::set<std::string> unknownModules;
    for (const GconvAlias &alias : aliases) {
        const auto found = moduleCodeset.find(alias.module);
        if (found == moduleCodeset.end()) {
            unknownModules.insert(alias.module);
            continue;
        }
        registry.claim(*found->second, alias.module, "glibc", false);
        registry.claim(*found->second, alias.alias, "glibc", false);
    }
    if (!unknownModules.empty()) {
        std::string list;
        for (const std::string &name : unknownModules) {
            list += " " + name;
        }
        catalog.notes.push_back("glibc modules without a bundled codeset, their aliases passed over:" + list);
    }
}

// A graphic set of a module family: the charmap of that name, else what
// glibc reads the set as (and, under NAME ALONE, the pairs glibc writes
// with no set designated); nothing (with a note) when neither has it.
std::vector<Codeset> moduleSet(const CatalogInputs &inputs, const std::string &name, std::vector<std::string> &notes) {
    // The result holds no codeset, one (from a charmap) or two (from glibc: the set and its ALONE
    // companion), so the caller can append whatever comes back without telling the cases apart.
    Codeset set;
    set.canonical = name;
    set.multiByteCharmap = name;
    if (const std::optional<std::string> text = readGzipFile(inputs.charmapDirectory / (name + ".gz"))) {
        set.sequences = parseCharmap(*text, name).entries;
        return {std::move(set)};
    }
    std::optional<GlibcSet> fromGlibc = iso2022SetFromGlibc(name);
    if (!fromGlibc) {
        notes.push_back("set " + name + ": no charmap, and glibc does not read it; its codesets refuse it");
        return {};
    }
    set.sequences = std::move(fromGlibc->bothWays);
    // What glibc reads but does not write back becomes a one-way decode, kept apart from the
    // sequences that hold in both directions.
    for (const CharmapEntry &entry : fromGlibc->readOnly) {
        set.amendments.decodes.emplace_back(entry.bytes, entry.codePoints);
    }
    set.multiByteCharmap = name + " (as glibc reads and writes it)";
    Codeset alone;
    alone.canonical = name + " ALONE";
    alone.multiByteCharmap = name + " (as glibc writes it with no set designated)";
    alone.sequences = std::move(fromGlibc->alone);
    return {std::move(set), std::move(alone)};
}

} // namespace

Catalog buildCatalog(const CatalogInputs &inputs) {
    Catalog catalog;
    catalog.ucs2Names = ucs2NamesOf(inputs.ucs2Names);
    std::map<std::string, Charmap> charmaps = readSingleByteCharmaps(inputs.charmapDirectory, catalog);
    std::set<std::string> fromGlibc;
    if (!inputs.glibcDerived.empty()) {
        // The name is copied out first because emplace may consume the charmap even when the key
        // is already there. On a clash the system's charmap stays, and the name is left out of
        // fromGlibc, so glibc's encodings are not laid over it later.
        for (Charmap &charmap : charmapsFromGlibc(inputs.glibcDerived, catalog.notes)) {
            const std::string name = charmap.fileName;
            if (charmaps.emplace(name, std::move(charmap)).second) {
                fromGlibc.insert(name);
            } else {
                catalog.notes.push_back("codeset " + name + ": the system has a charmap of it; glibc's bytes unused");
            }
        }
    }
    std::map<std::string, GlibcMultiByteMap> glibcMultiByte;
    if (!inputs.glibcMultiByte.empty()) {
        glibcMultiByte = multiByteMapsFromGlibc(inputs.glibcMultiByte, catalog.notes);
    }
    const std::vector<ListedCodeset> listed = readCodesetList(inputs.codesetList);
    const std::vector<Amendment> amendments = readAmendments(inputs.amendments);

    std::set<std::string> charmapsUsed;
    // Runs parallel to catalog.codesets, with null for a codeset that has no single-byte charmap.
    // The pointers lead into `charmaps`, whose map nodes stay put, so no element of it may be
    // erased from here on.
    std::vector<const Charmap *> charmapOf;
    for (const ListedCodeset &entry : listed) {
        Codeset codeset;
        codeset.canonical = entry.canonical;
        codeset.charmapFile = entry.charmapFile;
        codeset.tables = entry.tables;
        // A line without a family falls back to the general charmap family. The branches below
        // test entry.family rather than this field, as this one no longer shows whether the line
        // named a family.
        codeset.family = entry.family.empty() ? inputs.charmapFamily : entry.family;
        codeset.pairsFamily = entry.pairsFamily;
        codeset.directFamily = entry.directFamily;
        codeset.composes = entry.composes;
        codeset.longestMatch = entry.longestMatch;
        codeset.listed = true;
        const Charmap *charmap = nullptr;
        // A line that names a family takes sequences probed from glibc when there are any under
        // its charmap's name, ahead of a charmap file. A line with a family but no charmap
        // normally matches none of the three branches and gets only its module sets.
        if (const auto probed = glibcMultiByte.find(entry.charmapFile);
            !entry.family.empty() && probed != glibcMultiByte.end()) {
            // Multi-byte sequences read off glibc's iconv.
            if (probed->second.sequences.empty()) {
                throw std::runtime_error(inputs.codesetList.string() + ": " + entry.canonical +
                                         ": the build machine's iconv(3) does not convert " + entry.charmapFile +
                                         " (" + inputs.glibcMultiByte.string() + "); take its line out to build here");
            }
            codeset.multiByteCharmap = entry.charmapFile;
            codeset.fromGlibc = true;
            // The probed data is moved out, not copied, so one probed map can supply only one
            // listed codeset.
            codeset.sequences = std::move(probed->second.sequences);
            codeset.glibcEncodings = std::move(probed->second.encodings);
            codeset.combinations = std::move(probed->second.combinations);
            codeset.amendments.leads = std::move(probed->second.waitingLeads);
            codeset.referenceNames.push_back(entry.charmapFile);
            codeset.charmapFile.clear();
        } else if (!entry.family.empty() && !entry.charmapFile.empty()) {
            // A multi-byte charmap that the family's module is generated from,
            // or a single-byte one it serves (a composing code page), which
            // then leaves the single-byte module's set.
            codeset.charmapFile.clear();
            codeset.multiByteCharmap = entry.charmapFile;
            // Marking the charmap as used keeps the loop over leftover charmaps from adding it a
            // second time as a codeset of its own.
            charmapsUsed.insert(entry.charmapFile);
            const std::filesystem::path file = inputs.charmapDirectory / (entry.charmapFile + ".gz");
            const std::optional<std::string> text = readGzipFile(file);
            if (!text) {
                throw std::runtime_error(inputs.codesetList.string() + ": " + entry.canonical + ": cannot read " +
                                         file.string());
            }
            Charmap parsed = parseCharmap(*text, entry.charmapFile);
            // Only the entries are moved out of `parsed`; its commented sequences, one-way entries
            // and names are still needed below.
            codeset.sequences = std::move(parsed.entries);
            // glibc reads (and writes) the sequences the charmap can list
            // only in comments as their two code points.
            codeset.sequences.insert(codeset.sequences.end(), parsed.commentedSequences.begin(),
                                     parsed.commentedSequences.end());
            codeset.amendments = multiByteAmendments(amendments, entry.charmapFile, inputs.amendments);
            addOneWayReadings(codeset.amendments, parsed.oneWayEntries);
            codeset.referenceNames.push_back(parsed.fileName);
            if (!parsed.codeSetName.empty()) {
                codeset.referenceNames.push_back(parsed.codeSetName);
            }
            codeset.referenceNames.insert(codeset.referenceNames.end(), parsed.aliases.begin(), parsed.aliases.end());
        } else if (entry.family.empty()) {
            const auto found = charmaps.find(entry.charmapFile);
            if (found == charmaps.end()) {
                throw std::runtime_error(inputs.codesetList.string() + ": " + entry.canonical + ": no single-byte charmap " +
                                         entry.charmapFile + " in " + inputs.charmapDirectory.string());
            }
            // A single-byte charmap may serve one listed line only; insert() reports false if an
            // earlier line has taken it already.
            if (!charmapsUsed.insert(entry.charmapFile).second) {
                throw std::runtime_error(inputs.codesetList.string() + ": charmap " + entry.charmapFile +
                                         " listed twice");
            }
            charmap = &found->second;
        }
        // Each listed line adds exactly one codeset, so catalog.codesets[i] belongs to listed[i].
        // The checks on listed.size() and the claiming of hand-written spellings below rely on
        // this.
        catalog.codesets.push_back(std::move(codeset));
        charmapOf.push_back(charmap);
        for (const std::string &setName : entry.moduleSets) {
            const bool known = std::any_of(catalog.moduleSets.begin(), catalog.moduleSets.end(),
                                           [&](const Codeset &set) { return set.canonical == setName; });
            // Several codesets can name the same set. The first one loads it, and for the others
            // the loop runs over an empty vector.
            for (Codeset &set : known ? std::vector<Codeset>{} : moduleSet(inputs, setName, catalog.notes)) {
                catalog.moduleSets.push_back(std::move(set));
            }
        }
    }
    // Charmaps that no line used follow the listed codesets in name order, under their upper-cased
    // file name and with `listed` not set here.
    for (const auto &[name, charmap] : charmaps) {
        if (charmapsUsed.contains(name)) {
            continue;
        }
        Codeset codeset;
        codeset.canonical = upperCased(name);
        codeset.charmapFile = name;
        codeset.family = inputs.charmapFamily;
        catalog.codesets.push_back(std::move(codeset));
        charmapOf.push_back(&charmap);
    }

    // Byte maps; a charmap without a single UCS-2 character converts nothing.
    std::vector<Codeset> kept;
    std::vector<const Charmap *> keptCharmaps;
    // The steps have an order: the charmap's map is built, amended, given glibc's own encodings if
    // it came from glibc, and only then tested for being empty or ASCII-compatible, so that both
    // tests see the final map.
    for (std::size_t i = 0; i < catalog.codesets.size(); ++i) {
        Codeset &codeset = catalog.codesets[i];
        if (const Charmap *charmap = charmapOf[i]) {
            std::size_t skipped = 0;
            codeset.map = buildByteMap(*charmap, skipped);
            if (skipped != 0) {
                catalog.notes.push_back("charmap " + charmap->fileName + ": " + std::to_string(skipped) +
                                        " entries without a single UCS-2 character left undefined");
            }
            applyAmendments(amendments, charmap->fileName, codeset.map, inputs.amendments);
            if (fromGlibc.contains(charmap->fileName)) {
                takeGlibcEncodings(charmap->fileName, codeset.map);
            }
            if (codeset.map.fromUcs2.empty()) {
                // Indexes below listed.size() are the listed codesets. These throw rather than
                // drop out, so their positions in `kept` still match the list.
                if (i < listed.size()) {
                    throw std::runtime_error(inputs.codesetList.string() + ": " + codeset.canonical +
                                             ": the charmap gives no byte a UCS value");
                }
                catalog.notes.push_back("charmap " + charmap->fileName + ": no UCS value for any byte, passed over");
                continue;
            }
            codeset.asciiCompatible = isAsciiCompatible(codeset.map);
            codeset.referenceNames.push_back(charmap->fileName);
            if (!charmap->codeSetName.empty()) {
                codeset.referenceNames.push_back(charmap->codeSetName);
            }
            codeset.referenceNames.insert(codeset.referenceNames.end(), charmap->aliases.begin(),
                                          charmap->aliases.end());
        }
        // Both vectors are extended together and both skip a dropped charmap, which keeps them
        // aligned. Codesets without a single-byte charmap pass through with their byte map
        // untouched.
        kept.push_back(std::move(codeset));
        keptCharmaps.push_back(charmapOf[i]);
    }
    catalog.codesets = std::move(kept);
    // An amendment has to name a charmap that made it into the catalog. A misspelt name, or that
    // of a charmap dropped above, would otherwise go unnoticed, as applying amendments only picks
    // out those of the charmap at hand.
    for (const Amendment &amendment : amendments) {
        const bool known = std::any_of(catalog.codesets.begin(), catalog.codesets.end(),
                                       [&](const Codeset &c) {
                                           return c.charmapFile == amendment.charmapFile ||
                                                  c.multiByteCharmap == amendment.charmapFile;
                                       });
        if (!known) {
            throw std::runtime_error(inputs.amendments.string() + ":" + std::to_string(amendment.line) +
                                     ": no charmap " + amendment.charmapFile + " among the bundled codesets");
        }
    }

    // Spellings, claimed in order of precedence: every canonical name, then
    // the hand-written spellings, then glibc's (where glibc and a charmap
    // give one spelling to two codesets, glibc's choice stands), then what
    // the charmaps call themselves.
    SpellingRegistry registry(catalog);
    // Canonical names go first so that no alias of another codeset can take one. For a name that
    // two codesets claim, the earlier keeps it and the later gets a note.
    for (Codeset &codeset : catalog.codesets) {
        registry.claim(codeset, codeset.canonical, "canonical", codeset.tables);
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        for (const ListedSpelling &spelling : listed[i].spellings) {
            // A spelling meant for another host is skipped before it is claimed, so it stays free
            // for a different codeset here.
            if (spelling.host != Host::any && spelling.host != inputs.host) {
                continue;
            }
            registry.claim(catalog.codesets[i], spelling.name, spelling.source, spelling.inTableList);
        }
    }
    // This has to follow the two loops above: modules are matched against the spellings the
    // codesets hold by now, besides the names from their charmaps.
    claimGconvAliases(readGconvAliases(inputs.gconvDirectory), catalog, registry);
    // Charmap names take two passes. File names of all the codesets go first, so a file name wins
    // over a code_set_name or alias that another single-byte charmap gives; multi-byte charmaps
    // claim all their names in this first pass.
    for (std::size_t i = 0; i < catalog.codesets.size(); ++i) {
        if (const Charmap *charmap = keptCharmaps[i]) {
            registry.claim(catalog.codesets[i], charmap->fileName, "charmap", false);
        }
        Codeset &codeset = catalog.codesets[i];
        if (!codeset.multiByteCharmap.empty()) {
            // The file name, code_set_name and aliases of a multi-byte charmap.
            for (const std::string &name : codeset.referenceNames) {
                registry.claim(codeset, name, "charmap", false);
            }
        }
    }
    // The second pass concerns single-byte charmaps only, since keptCharmaps is null for the
    // others. Names that are already owned stay with their owners.
    for (std::size_t i = 0; i < catalog.codesets.size(); ++i) {
        if (const Charmap *charmap = keptCharmaps[i]) {
            if (!charmap->codeSetName.empty()) {
                registry.claim(catalog.codesets[i], charmap->codeSetName, "charmap", false);
            }
            for (const std::string &alias : charmap->aliases) {
                registry.claim(catalog.codesets[i], alias, "charmap", false);
            }
        }
    }
    return catalog;
}

} // namespace charmapgen
