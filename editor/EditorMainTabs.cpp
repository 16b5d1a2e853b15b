// The main window's tab group: the pages the panels give, the page callback and the tab commands.
#include "editor/ChordSelectorCommands.h"
#include "editor/EditorCommandTable.h"
#include "editor/EditorViewCallbacks.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Track.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/window/UIWindowBase.h"

#include <cstring>
#include <iterator>

namespace
{
// The keyboard-shortcut area of the first four pages; the others keep the current one.
constexpr uint32_t kPageAreas[] = {FourCC("work"), FourCC("edit"), FourCC("melo"), FourCC("reca")};

struct tab_command
{
    uint32_t code;
    const char* page;
};
constexpr tab_command kTabCommands[] = {
    {FourCC("tabC"), "Composition"},        {FourCC("tabI"), "MIDI Import"},
    {FourCC("tabM"), "Melody Editor"},      {FourCC("tabP"), "Phrase Editor"},
    {FourCC("tabR"), "Chord Rules Editor"},
};
} // namespace

int32_t TESKEditor::MainPageNumber(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < std::size(kMainPages); ++i)
        if (std::strcmp(kMainPages[i], name) == 0) return static_cast<int32_t>(i);
    return -1;
}

bool TESKEditor::SelectMainTab(const char* name)
{
    if (fMainTabs == nullptr) return false;
    const int index = fMainTabs->FindTab(name);
    if (index < 0) return false;
    fMainTabs->SelectTab(index, false);
    return true;
}

void TESKEditor::OnMainTabChanged(int32_t page)
{
    if (page < 0) return;
    const uint32_t bits = 1u << page;
    if (bits != fActivePageBits)
    {
        // A melody preview does not go on behind another page.
        if (fActivePageBits == 1u << MainPageNumber("Melody Editor") && fBusContext != nullptr)
            if (Context* melody = fBusContext->FindChild("melodyeditor"))
            {
                PMessage stop(FourCC("MEst"));
                melody->MessageReceived(&stop);
            }
        const bool returning = fActivePageBits != 0;
        fActivePageBits = bits;
        // Back on the Composition page, an open Chord Selector follows the master track again.
        if (returning && page == MainPageNumber("Composition") && fCommandTable != nullptr)
        {
            PMessage retarget(kRetargetChordSelector);
            fCommandTable->Dispatch(*this, retarget);
        }
        // The recaster shows its first-use hint when it is first shown.
        if (bits == 1u << MainPageNumber("MIDI Recaster") && fBusContext != nullptr)
            if (Context* recaster = fBusContext->FindChild("midirecaster"))
            {
                PMessage shown(FourCC("MRsh"));
                recaster->MessageReceived(&shown);
            }
        // The melody page fits its ruler the first time and shows its first-use hint once ever.
        if (bits == 1u << MainPageNumber("Melody Editor") && fBusContext != nullptr)
            if (Context* melody = fBusContext->FindChild("melodyeditor"))
            {
                PMessage shown(FourCC("MEsh"));
                melody->MessageReceived(&shown);
            }
        if (fWindow != nullptr) fWindow->RedrawAll();
    }
    if (page < static_cast<int32_t>(std::size(kPageAreas)) && fFocusHandler != nullptr)
        fFocusHandler->SelectArea(kPageAreas[page]);
    fPageHooks.UpdateChordPaletteModeControls();
}

void AddMainTabCommands(EditorCommandTable& table)
{
    for (const tab_command& command : kTabCommands)
    {
        const char* page = command.page;
        table.Add(command.code, [page](TESKEditor& editor, PMessage&) { editor.SelectMainTab(page); });
    }
}
