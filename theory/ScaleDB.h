#pragma once

#include "framework/PString.h"
#include "library/Database2.h"
#include "theory/ScaleLibrary.h"

#include <array>
#include <cstdint>

class BasicChord;
class Scale;
template <typename P> class TList;
template <typename P> class TObjectList;

// The scale library: one Scale per record, read from ".vqSCAL" list files. Every named scale of the program
// ("Major", "Dorian", user scales …) comes from it.
//
// Creating one registers it as the program's scale library (SetScaleLibrary); destroying it unregisters it,
// saves changed records and frees the scales. Searches hold the database lock, so records may be added while
// other threads search; every scale they hand out is a copy. The pointers FindScale and GetScaleOfRecord
// return stay valid only while their record stays in the library.
class ScaleDB : public Database2, public ScaleLibrary
{
public:
    // userFile: the file new user scales go to ("…/Scales/UserScales.vqSCAL"); may be empty.
    explicit ScaleDB(const char* userFile = nullptr, uint16_t constructionFlags = 0);
    ~ScaleDB() override;

    // ---- Database2
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    int8_t WriteRecord(DatabaseRecord* record, PropertyList* writer) override;
    void WriteFileHeader(PropertyList* writer) override;
    void FreeRecordPayload(DatabaseRecord* record) override;
    bool GetComputedField(DatabaseRecord* record, const char* field, PString* out) override;

    // ---- ScaleLibrary
    bool FindScale(const char* name, Scale* out) override;

    // The library's own scale of this name (case-insensitive, any group), not a copy; when there is none the
    // shared empty scale with wantFallback, else null.
    Scale* FindScale(const char* name, bool wantFallback);
    // Takes the scale over. A built-in scale is only added to the table; a user scale goes to the user file,
    // replacing a user scale of its name, and the library is saved.
    DatabaseRecord* AddScale(Scale* scale, bool builtIn);
    // Adds "Major" and "Minor" as user scales when the library lacks them (after loading the scale folder).
    void AddMissingBasicScales();

    // ---- searches
    // Appends a copy of every library scale, on every root, that holds the chord; only "Major" and "Minor"
    // with majorMinorOnly. A copy of "None" when nothing fits and noneWhenEmpty. The caller owns the copies.
    void FindScalesForChord(const BasicChord* chord, TList<Scale*>* out, bool majorMinorOnly,
                            bool noneWhenEmpty);
    // Fills out with the scales (name and root) that hold every chord, in the first chord's order.
    void FindScalesForChords(const TList<BasicChord*>* chords, TObjectList<Scale*>* out, bool majorMinorOnly,
                             bool noneWhenEmpty);
    // Empties out, then fills it with a copy of every (scale, root) of least cost: the summed weights of the
    // pitch classes (0 = C) the scale leaves out. Only scales that pass Scale::MatchesFilter(filter).
    void FindScalesForNoteWeights(const std::array<int64_t, 12>& weights, TList<Scale*>* out, uint8_t filter);
    // The (scale, root) of least cost; among equal costs the greater rootPreference of the root wins, without
    // preferences the last. An empty scale when no scale passes the filter.
    void FindBestScaleForNoteWeights(const std::array<int64_t, 12>& weights, Scale* out, uint8_t filter,
                                     const std::array<int, 12>* rootPreference = nullptr);

    static constexpr const char* kUserFileName = "UserScales.vqSCAL";
    static constexpr const char* kFileMask = "*.vqSCAL";
    static constexpr const char* kExtension = "vqSCAL";
    static constexpr const char* kFolderName = "Scales";

private:
    // Calls visit with each record's scale in record order, up to the first record without one, under the
    // lock; stops when visit returns true.
    template <typename Visit> void ForEachScale(Visit&& visit);
    // Appends a copy of scale on every root that holds the chord.
    static void AppendFittingRoots(const Scale& scale, const BasicChord& chord, TList<Scale*>* out);
    void AppendNone(TList<Scale*>* out);
};

// The program's scale library when it is a ScaleDB; null otherwise.
ScaleDB* GetScaleDB();

// The record's scale when the record belongs to a scale library, else one shared empty scale.
Scale* GetScaleOfRecord(DatabaseRecord* record);

// "scalekind": the sum of the bits of the seven-note kinds (1 major, 2 harmonic major, 4 melodic major,
// 8 natural minor, 16 harmonic minor, 32 melodic minor) whose pitch classes all occur among the scale's
// notes; 64 when none does.
int ScaleKindBits(const Scale& scale);
