#pragma once

#include "editor/InstrumentMenuUsage.h"
#include "framework/PString.h"
#include "framework/TList.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Which instrument groups the user picks in the instrument menus, per instrument kind (VST3, VST2, sound
// font, MIDI; every other kind is ignored). Each pick adds weight to its name and lets the other names of its
// kind fade, so that a name not picked for a while drops out and the menus' most-used sections stay short.
// One instance serves the whole process (Process()); the editor's settings carry it as "instrmenuusg".
// No lock guards it: the window thread that handles and builds the instrument menus owns it.
class MenuUsage
{
public:
    static constexpr float kKindDecay = 0.05f;
    static constexpr float kItemDecay = 0.025f;

    static MenuUsage& Process();

    // One pick of name (null counts as "") of the kind.
    void AddUse(const char* name, int32_t kind);
    bool HasItems(int32_t kind) const;
    // Sorts the kind's list by ascending weight (the least used first, kept in that order) and appends a new
    // copy of each name to out; the caller owns the copies.
    void GetMostUsedItems(int32_t kind, TList<PString*>* out);

    // The stored block; Read replaces nothing and gives -1 for data that is not a usage block of version 1,
    // else merges the block into the lists, drops repeated names (the first wins) and gives 0.
    std::vector<uint8_t> Write() const;
    int32_t Read(const void* data, size_t size);
    // Every later item of a name already listed gets weight 0, then every item at 0 or below goes.
    void RemoveDuplicates();

    // The lists and counters in stored order (kinds 4, 1, 2, 0).
    const InstrumentMenuUsage& Record() const { return fRecord; }
    void Clear() { fRecord = InstrumentMenuUsage(); }
    // The list of a kind; null for a kind without statistics.
    const std::vector<InstrumentUsageEntry>* Items(int32_t kind) const;

private:
    static int32_t SlotOfKind(int32_t kind);

    InstrumentMenuUsage fRecord;
};
