#include "editor/ChordSelectorCommands.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/RTMidiEventHandler.h"
#include "theory/ChordProgression.h"

void RegisterChordPalette(TESKEditor& editor)
{
    editor.GetPanelRegistry().Fill(
        "ChordPaletteContext",
        [](TESKEditor& owner, PanelBuildOutput&)
        {
            Context* bus = owner.GetBusContext();
            if (bus == nullptr) return false;
            // The bus owns it (its level is above the owned floor) and deletes it with the editor.
            auto* palette = new ChordPaletteContext(bus, &owner, &RTMidiEventHandler::Get());
            ai_panel_services& services = AIChat::Of(owner).services;
            services.chordSelectorSettings = &palette->Settings();
            services.openProgressionInChordSelector =
                [](const ChordProgression& progression, const char* group)
            {
                if (ChordPaletteContext* current = ChordPaletteContext::Current())
                    current->OpenForProgression(&progression, group);
            };
            services.saveChordProgressionDialog = &ChordPaletteContext::SaveChordProgressionDialog;
            // 'PRge', 'PRpr', 'PRgp' and Ctrl+W's 'Clo!'.
            owner.GetShortcutReceivers().chordPalette = [](PMessage& message)
            {
                if (ChordPaletteContext* current = ChordPaletteContext::Current())
                    current->HandleShortcut(message);
            };
            return true;
        },
        false);
    // F10 and the chord tools: the selected chord slot (or the last one) as the target.
    editor.MutableCommandTable().Add(
        FourCC("PAL!"),
        [](TESKEditor& owner, PMessage& message)
        {
            ChordPaletteContext* palette = ChordPaletteContext::Current();
            if (palette == nullptr) return;
            void* pointer = message.GetPointer("fragment");
            SongFragment* slot = static_cast<SongFragment*>(pointer);
            if (slot == nullptr && owner.GetSong() != nullptr &&
                owner.GetSong()->GetRootFragment() != nullptr)
            {
                SongFragment::List selected;
                owner.GetSong()->GetRootFragment()->CollectSelected(selected, 3, 6);
                slot = selected.IsEmpty() ? palette->lastFragment : selected.ItemAt(0);
            }
            // A point given by the opener (the song view's 'ChdP': below the cell) places the window.
            PPoint at;
            const bool placed = message.FindPoint("position", &at) == 0;
            palette->OpenForFragment(true, slot, placed ? &at : nullptr);
        });
    editor.MutableCommandTable().Add(kRetargetChordSelector,
                                     [](TESKEditor&, PMessage&)
                                     {
                                         ChordPaletteContext* palette = ChordPaletteContext::Current();
                                         if (palette != nullptr && palette->lastFragment != nullptr)
                                             palette->OpenForFragment(false, palette->lastFragment);
                                     });
    // The browsers' links: a progression to edit, the phrase browser's preview settings.
    editor.MutableCommandTable().Add(
        kOpenProgressionInChordSelector,
        [](TESKEditor&, PMessage& message)
        {
            ChordPaletteContext* palette = ChordPaletteContext::Current();
            const auto* progression = static_cast<const ChordProgression*>(message.GetPointer("progression"));
            if (palette == nullptr || progression == nullptr) return;
            palette->OpenForProgression(progression, message.GetString("group", 0));
        });
    editor.MutableCommandTable().Add(kPreviewPhraseWithChordSelector,
                                     [](TESKEditor&, PMessage& message)
                                     {
                                         if (ChordPaletteContext* palette = ChordPaletteContext::Current())
                                             palette->PreviewBrowserPhrase(
                                                 static_cast<const PhraseDef*>(message.GetPointer("phrase")));
                                     });
    editor.MutableCommandTable().Add(kOpenChordSelectorForPreview,
                                     [](TESKEditor&, PMessage& message)
                                     {
                                         if (ChordPaletteContext* palette = ChordPaletteContext::Current())
                                             palette->OpenForPreview(message.GetInt32("kind"));
                                     });
}
