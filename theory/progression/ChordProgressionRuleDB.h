#pragma once

#include "framework/PString.h"
#include "library/Database2.h"

#include <cstdint>
#include <vector>

class ChordProgressionRule;
struct cprule;

// One item of a rule set menu as the UI layer shows it: "Pop Major Scale Rules (42 Rules)", and what the
// chosen item hands on in its message ("ruleix", "rulename").
struct RuleSetMenuItem
{
    PString label;
    int32_t index = 0;
    PString name;
    bool marked = false;
};

// The library of chord-progression rule sets: one ChordProgressionRule per record, one rule set per
// ".vqCPRL" file in the "ProgressionRules" folder. At creation it loads the folder, adds each of the
// thirteen built-in sets that no file replaces (a file of the same name, in any letter case, takes its
// place) and sorts; the built-in sets are written to their files at the first save. Creating one registers
// it as the program's rule library; destroying it unregisters it, saves changed sets and frees them.
class ChordProgressionRuleDB : public Database2
{
public:
    // folder: the library's folder; may be null or empty (nothing is loaded, nothing can be saved).
    explicit ChordProgressionRuleDB(const char* folder);
    ~ChordProgressionRuleDB() override;

    // ---- Database2
    // Reads the record's whole file into a new rule set named after the file. 0; -2 without a reader.
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    int8_t WriteRecord(DatabaseRecord* record, PropertyList* writer) override;
    void WriteFileHeader(PropertyList* writer) override;
    void FreeRecordPayload(DatabaseRecord* record) override;

    // Stores a set. When a set of its name exists (any letter case) that set becomes a copy of this one,
    // which stays the caller's; otherwise the library takes this one over. The set the library now holds.
    ChordProgressionRule* AddRuleSet(ChordProgressionRule* set);
    // The set of the record at index (records sorted by name); null outside the records.
    ChordProgressionRule* GetRuleSet(int index) const;
    // Marks the record that holds set as changed, so the next save writes it.
    void MarkRuleSetChanged(const ChordProgressionRule* set);
    // Marks the record whose set holds the rule as changed; a rule of no set of the library changes nothing.
    void MarkRuleChanged(const cprule* rule);
    // The file a set of this name is written to: "<folder>/<name>.vqCPRL" with every "/" as "^".
    PString RuleSetFilePath(const char* name) const;
    // That file's name alone. Besides "/" as "^", a backslash becomes its look-alike (U+29F9) rather than a
    // folder, control characters become "_" and a leading dot gets a "_" in front: a dot-file is never
    // loaded, and the deleted set of the name without the dot keeps its backup there.
    static PString RuleSetFileName(const char* name);
    // The set of another name (any letter case counts as the same name) that is kept in the file a set of
    // this name would be written to ("A/B" and "A^B" share one); null when none is.
    ChordProgressionRule* SetInFileOf(const char* name);

    // Appends one item per rule set in record order to menu (emptied first when clear is set), labelled
    // with its name and its number of transition rules; the item whose name equals selected exactly is
    // marked. Whether an item was marked.
    bool PrepareRuleSetMenu(std::vector<RuleSetMenuItem>* menu, const PString& selected, bool clear);

    // The rule set for a mode: the default set for "major" and "minor", else the first set whose name
    // contains the mode in any letter case; empty when there is none. Asks the program's rule library.
    static PString& FindRuleSetForScale(PString& out, const PString& mode);

    static constexpr const char* kFolderName = "ProgressionRules";
    static constexpr const char* kFileMask = "*.vqCPRL";
    static constexpr const char* kExtension = "vqCPRL";
    static constexpr uint16_t kConstructionFlags = 0x50;
    static constexpr int32_t kLoadFlags = 0x50;

private:
    void SortRecordsByName();
};

// The program's rule library; null when there is none.
ChordProgressionRuleDB* GetChordProgressionRuleDB();
