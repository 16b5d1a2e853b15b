// Any bytes as a chord-progression rule file (".vqCPRL", plain or packed), loaded as the start-up loader
// loads the rule folder. The set it gives must draw and generate progressions, and its text form must settle:
// written, read and written again, it gives the same text. Each input generates in one mode (bits 1 and 2 of
// its first byte; bit 0 packs): the generator takes most of an input's time, and the four modes apart keep
// the target fast enough to be fuzzed while every mode still meets every kind of set.
#include "fuzz/FuzzFiles.h"

#include "library/LibraryFormat.h"
#include "theory/ChordProgression.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "theory/progression/ChordProgressionRuleFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The library, built once as at start-up: an input named "Input" never stands in for a built-in set, so
    // building those again for every input would fuzz nothing.
    static const std::string folder = fuzz_files::PathOf("ProgressionRules/");
    static ChordProgressionRuleDB* db = new ChordProgressionRuleDB(folder.c_str());
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    fuzz_files::PathOf("ProgressionRules/");
    // The problems an input's file gave, kept for the start-up report, are not the next input's.
    db->ClearLoadReport();
    const std::string file = folder + "Input.vqCPRL";
    fuzz_files::WriteMaybePacked(file, data, size, library_format::kPackedMarker);

    // The folder's files as the start-up loader reads them, each set's rules sorted after.
    db->LoadFolder(folder.c_str(), ChordProgressionRuleDB::kFileMask, ChordProgressionRuleDB::kLoadFlags);
    TList<DatabaseRecord*> listed;
    db->CollectRecordsInFile(&listed, file.c_str());
    for (DatabaseRecord* read : listed)
        if (read->payload != nullptr) static_cast<ChordProgressionRule*>(read->payload)->SortRules();
    DatabaseRecord* record = db->FindRecord("Input");
    if (record != nullptr)
    {
        const ChordProgressionRule* loaded = static_cast<const ChordProgressionRule*>(record->payload);
        if (loaded == nullptr) std::abort();

        const int mode = size > 0 ? data[0] >> 1 & 3 : 0;
        {
            ChordProgressionRule copy(*loaded);
            ChordProgression progression;
            const char* previous =
                copy.transition_rules.IsEmpty() ? "I" : copy.transition_rules.ItemAt(0)->cur;
            const char* next = copy.transition_rules.IsEmpty() ? "V" : copy.transition_rules.LastItem()->next;
            const int code =
                copy.GenerateProgression(progression, 1 + 5 * mode, mode % 2 == 1, mode >= 2 ? 1.0f : 0.0f,
                                         0.33f * static_cast<float>(mode), mode == 1 ? previous : nullptr,
                                         mode == 3 ? next : nullptr, mode == 2 ? 3 : 0);
            if (code == 0 && progression.CountChords() != 1 + 5 * mode) std::abort();
            TList<cprule*> candidates;
            copy.CollectNextRules(previous, candidates);
            copy.CollectStartRules(candidates);
            copy.FindTransition(previous, next, nullptr, true);
        }

        const std::string written = rule_file::WriteRules(*loaded);
        ChordProgressionRule reread;
        reread.name = loaded->name;
        rule_file::ReadRules(written, reread, nullptr);
        if (rule_file::WriteRules(reread) != written) std::abort();

        PString set;
        ChordProgressionRuleDB::FindRuleSetForScale(set, PString("major"));
        db->MarkRecordChanged(record);
    }
    // The set is saved as the library saves an edited one, and goes: the next input starts from the built-in
    // sets alone.
    db->SaveAndRemoveRecords(listed);
    return 0;
}
