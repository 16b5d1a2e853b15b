#pragma once

#include "framework/PMessage.h"
#include "framework/PString.h"
#include "framework/TObjectList.h"
#include "library/Database2.h"

#include <cstdint>
#include <vector>

// A controller-set or articulation-set name with its HashString, as menus and notes carry it.
struct namehash
{
    PString name;
    int32_t hash = 0;
};

// One articulation: how a sampled instrument is switched to a playing technique, by a key-switch note, by a
// controller value, or both. The payload of an articulation record.
struct ArticulationDef
{
    static constexpr uint8_t kNone = 255;
    static constexpr uint8_t kDefaultKeyVelocity = 100;

    PString name;
    int32_t controllerSet = 0;   // HashString of the controller set
    int32_t articulationSet = 0; // HashString of the articulation set (the line's "group")
    uint8_t controllerValue = kNone;
    uint8_t controllerNumber = kNone;
    uint8_t keyVelocity = kDefaultKeyVelocity;
    uint8_t keySwitch = kNone;

    // The articulation word notes and menus carry: controller value in the lowest byte, key switch in the
    // highest.
    int32_t Value() const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(keySwitch) << 24 |
                                    static_cast<uint32_t>(keyVelocity) << 16 |
                                    static_cast<uint32_t>(controllerNumber) << 8 | controllerValue);
    }
};

// One item of an articulation menu as the UI layer shows it: the UI builds its pop-up from these, sends a
// copy of the item's message when the item is chosen, and for the reload item calls
// ArticulationDB::ReloadAll and asks for the menu again.
struct ArticulationMenuItem
{
    PString label;
    bool marked = false;
    bool enabled = true;
    bool separator = false;
    bool reload = false; // "Reload all articulations"
    PMessage message;
};

// The articulation definitions of sampled instruments, read from ".vqCTRL" text files: controller sets
// ("controllerset" lines) hold articulation sets (each record's "group"), which hold articulations.
//
// Creating one loads the folder and makes it the program's articulation library (GetArticulationDB), which
// the phrase model reads when it turns key switches into articulations.
class ArticulationDB : public Database2
{
public:
    explicit ArticulationDB(const char* folder = nullptr);
    ~ArticulationDB() override;

    // ---- Database2
    int8_t ParseRecord(DatabaseRecord* record, PropertyList* line) override;
    int8_t WriteRecord(DatabaseRecord* record, PropertyList* writer) override;
    void WriteFileHeader(PropertyList* writer) override;
    void FreeRecordPayload(DatabaseRecord* record) override;

    // The name of the first record, in table order, of both sets whose name hashes to articulationHash; null
    // when there is none. The text belongs to the record: callers that share the library with a reload hold
    // GetLock() while they use it.
    const char* GetArticulationName(int32_t controllerSet, int32_t articulationSet, int32_t articulationHash);

    // The three menus, built as data. Each item's message carries 'LONG' fields only.
    std::vector<ArticulationMenuItem> PrepareControllerSetMenu(uint32_t code, int32_t current);
    std::vector<ArticulationMenuItem> PrepareArticulationSetMenu(int32_t controllerSet, int32_t current);
    std::vector<ArticulationMenuItem> PrepareArticulationMenu(int32_t controllerSet, int32_t articulationSet,
                                                              uint32_t code, int32_t current);
    // What "Reload all articulations" does: every record and set dropped and the folder read again.
    void ReloadAll();

    const TObjectList<namehash*>& ControllerSets() const { return fControllerSets; }
    const TObjectList<namehash*>& ArticulationSets() const { return fArticulationSets; }

    // The controller set in force for the next articulation line, shared by every articulation file read
    // (a file without a "controllerset" line continues the set of the file read before it).
    static PString CurrentControllerSet();
    static void SetCurrentControllerSet(const char* name);

    static constexpr const char* kExtension = "vqCTRL";
    static constexpr const char* kFileMask = "*.vqCTRL";
    static constexpr const char* kFolderName = "Articulations";
    static constexpr uint16_t kConstructionFlags = 0x20;
    static constexpr int32_t kLoadFlags = load_flag::kArticulations;
    static constexpr int kMaxControllerSetLength = 255;
    // The controller set whose lines add no menu entry: every General MIDI device has it.
    static constexpr const char* kGeneralMIDISet = "General MIDI";
    static constexpr uint32_t kArticulationSetCode = 0x54415365; // 'TASe'

private:
    int32_t FindOrAddArticulationSet(const PString& name);
    const char* ControllerSetName(int32_t hash) const;
    const char* ArticulationSetName(int32_t hash) const;

    TObjectList<namehash*> fControllerSets;
    TObjectList<namehash*> fArticulationSets;
};

// The program's articulation library; null when there is none.
ArticulationDB* GetArticulationDB();
