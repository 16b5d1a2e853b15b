/*
 * Picks the database instrument for an imported track from the import's rules, the track's program
 * and whether it is percussion. The cases are tested in a fixed order: a chosen soundfont group,
 * then a dropped file, then the plug-in, then the standalone. The local helpers end in a search
 * with no names, so a missing preset gives another instrument rather than none.
 */
#include "fileio/MIDIImportInstruments.h"

#include "library/Instrument.h"
#include "library/InstrumentDB.h"

namespace
{
constexpr const char* kPianoGroup = "VQPiano.sf2";
constexpr const char* kPianoPreset = "Piano";
constexpr const char* kNoPatchChangePreset = "No Patch Change";
constexpr const char* kVSTOutput = "VST Output";

// The first instrument of the group (instrument file) or, failing that, of that name; else the first of all.
Instrument* FirstNamed(InstrumentDB& database, const char* name)
{
    if (Instrument* preset = database.FindInstrumentNext(name, 0)) return preset;
    if (Instrument* preset = database.FindInstrument(nullptr, name)) return preset;
    return database.FindInstrument(nullptr, nullptr);
}

// Searches once for group and preset together; unlike FirstNamed it does not try one name first as
// a group and then as a preset.
Instrument* Named(InstrumentDB& database, const char* group, const char* preset)
{
    if (Instrument* found = database.FindInstrument(group, preset)) return found;
    return database.FindInstrument(nullptr, nullptr);
}

// The group's preset of the program, else the group's first, else the first of all.
Instrument* GroupProgram(InstrumentDB& database, const char* group, int32_t program)
{
    Instrument* first = nullptr;
    // No count is asked for: besides a match, the null past the group's last preset is what ends
    // the loop.
    for (int32_t n = 0;; ++n)
    {
        Instrument* preset = database.FindInstrumentNext(group, n);
        if (preset == nullptr) break;
        if (first == nullptr) first = preset;
        if (preset->program == program) return preset;
    }
    return first != nullptr ? first : database.FindInstrument(nullptr, nullptr);
}

} // namespace

const Instrument* ChooseImportInstrument(const ImportInstrumentRules& rules, int32_t program, bool percussion)
{
    InstrumentDB* database = GetInstrumentDB();
    if (database == nullptr) return nullptr;
    // Held until return, so the several searches of a helper run under one lock.
    PAutoLock lock(database->GetLock());
    int32_t choice = rules.useInstrument;
    const bool group = !rules.soundFontGroup.IsEmpty();
    // Done before the branches: with a group the next test returns, so the code after it never
    // sees kSoundFontGroup.
    if (choice == import_instrument::kSoundFontGroup && !group) choice = import_instrument::kGeneralMIDI;
    if (choice == import_instrument::kSoundFontGroup)
        return percussion ? GetPercussionInstrument(rules.soundFontGroup.String())
                          : GroupProgram(*database, rules.soundFontGroup.String(), program);

    if (rules.dropped)
    {
        if (choice == import_instrument::kPiano || choice == import_instrument::kNoPatchChange)
            return FirstNamed(*database, InstrumentDB::kHostSourceFile);
        return percussion ? Named(*database, kGeneralMIDIFile, kNoPatchChangePreset)
                          : GetGMInstrument(program);
    }
    // In the plug-in neither program nor percussion affects the result.
    if (!rules.standalone)
        return FirstNamed(*database, choice == import_instrument::kGeneralMIDI
                                         ? kVSTOutput
                                         : InstrumentDB::kHostSourceFile);
    if (choice == import_instrument::kPiano) return Named(*database, kPianoGroup, kPianoPreset);
    if (choice == import_instrument::kNoPatchChange)
        return Named(*database, kGeneralMIDIFile, kNoPatchChangePreset);
    return percussion ? GetPercussionInstrument(kGeneralMIDIPercussionFile) : GetGMInstrument(program);
}
