// The recaster's state travels with each composition: saving puts the state chunk into the composition's
// editor state, opening one that carries it brings back the phrase being recast with its harmony and
// options.
#include "editor/TESKEditor.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/recaster/RecasterWindowGuard.h"

#include "editor/chords/UIScaleController2.h"
#include "framework/PBuffer.h"
#include "generate/recast/RecastStateChunk.h"
#include "model/song/KeyedValueTable.h"
#include "ui/window/UIWindowBase.h"

#include <variant>

void MIDIRecasterContext::WriteToComposition(KeyedValueTable& table) const
{
    PBuffer chunk;
    // The window's thread changes the engine under its lock; a save only reads, so drawing goes on. The
    // editor's window, not the page's: a save at the end may come after the page went.
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : Window();
    const bool locked = window != nullptr && window->LockWindow();
    FlattenState(chunk);
    if (locked) window->UnlockWindow();
    table.Set(kStateKey, KeyedValue(KeyedByteBlock(chunk.Data(), chunk.Data() + chunk.Length())));
}

bool MIDIRecasterContext::ReadFromComposition(const KeyedValueTable& table)
{
    const KeyedValue* stored = table.Find(kStateKey);
    const KeyedByteBlock* block = stored != nullptr ? std::get_if<KeyedByteBlock>(stored) : nullptr;
    if (block == nullptr || block->empty()) return false;
    PBuffer reading = PBuffer::Borrow(block->data(), static_cast<int32_t>(block->size()));
    {
        RecasterWindowGuard guard(Window());
        // Read into a copy: a damaged chunk from a file changes nothing.
        RecastEngine trial = fEngine;
        RecastRestoredState restored;
        if (UnflattenRecastState(trial, reading, restored) != 0) return false;
        StopPreview();
        fEngine = std::move(trial);
        ApplyRecastState(fEngine, restored);
        fSourceInstances.clear();
        fSourceSong = nullptr;
        fFromLibrary = false;
        if (fScaleControl != nullptr) fScaleControl->SetScale(fEngine.GetScale(), false);
        // The option pages show their values as built: built again, they show the opened ones.
        RebuildSectionPages();
    }
    Refresh(true);
    UpdateApplyButton();
    return true;
}
