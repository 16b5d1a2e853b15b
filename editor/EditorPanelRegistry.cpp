#include "editor/EditorPanelRegistry.h"

#include "framework/DebugLog.h"

EditorPanelRegistry::EditorPanelRegistry()
{
    Add("songeditor", Kind::Context);
    for (const char* browser : {"UIPhraseDB", "UIRhythmDB", "UIScaleDB", "UIChordDB", "UIProgressionDB",
                                "UIInstrumentDB", "UITrackTemplateDB", "UIFileBrowser", "UICurveDB"})
        Add(browser, Kind::Browser);
    for (const char* inspector :
         {"UICompositionInspector", "UIMasterTrackInspector", "UIStructureInspector", "UITrackInspector",
          "UIPhraseInspector", "UITimelineInspector", "UITransportInspector"})
        Add(inspector, Kind::Inspector);
    Add("UIMetronomeInspector", Kind::Inspector, PanelWindowLock::Released);
    Add("UIMetronomeInspectorPE", Kind::Inspector, PanelWindowLock::Released);
    Add("UIPhraseInspectorPE", Kind::Inspector);
    for (const char* page : {"Composition", "Phrase Editor", "Melody Editor", "MIDI Recaster",
                             "Chord Rules Editor", "MIDI Import"})
        Add(page, Kind::Page);
    Add("ChordPaletteContext", Kind::Context);
    Add("Settings", Kind::Page);
    Add("Support", Kind::Page);
}

void EditorPanelRegistry::Add(const char* name, Kind kind, PanelWindowLock lock)
{
    slot entry;
    entry.name = name;
    entry.kind = kind;
    entry.windowLock = lock;
    fSlots.push_back(std::move(entry));
}

const EditorPanelRegistry::slot* EditorPanelRegistry::SlotAt(int32_t index) const
{
    if (index < 0 || index >= CountSlots()) return nullptr;
    return &fSlots[static_cast<size_t>(index)];
}

int32_t EditorPanelRegistry::IndexOf(const std::string& name) const
{
    for (int32_t i = 0; i < CountSlots(); ++i)
        if (fSlots[static_cast<size_t>(i)].name == name) return i;
    return -1;
}

int32_t EditorPanelRegistry::RootIndex() const
{
    for (int32_t i = 0; i < CountSlots(); ++i)
        if (fSlots[static_cast<size_t>(i)].kind == Kind::Page) return i;
    return CountSlots();
}

bool EditorPanelRegistry::Fill(const std::string& name, Builder builder, bool required)
{
    const int32_t index = IndexOf(name);
    if (index < 0) return false;
    slot& entry = fSlots[static_cast<size_t>(index)];
    entry.builder = std::move(builder);
    entry.required = required;
    return true;
}

void EditorPanelRegistry::LogEmpty(slot& entry)
{
    if (entry.emptyLogged) return;
    entry.emptyLogged = true;
    const std::string line = "Editor panel '" + entry.name + "' is not available: skipped";
    if (fLogger)
        fLogger(line);
    else
        DebugPrint(1, kPanelLogName, 1, "%s", line.c_str());
}

int32_t EditorPanelRegistry::Walk(TESKEditor& editor, const walk_hooks& hooks)
{
    const auto lockWindow = [&] { return hooks.lockWindow ? hooks.lockWindow() : true; };
    const auto unlockWindow = [&]
    {
        if (hooks.unlockWindow) hooks.unlockWindow();
    };
    const auto anyRequired = [&]
    {
        for (const slot& entry : fSlots)
            if (entry.builder && entry.required) return true;
        return false;
    };

    // Without the window no panel can be built; the splash stays.
    bool locked = lockWindow();
    if (!locked) return anyRequired() ? -1 : 0;

    int32_t result = 0;
    const int32_t rootIndex = RootIndex();
    for (int32_t i = 0; i <= CountSlots(); ++i)
    {
        if (i == rootIndex && hooks.placeRoot)
        {
            if (!locked) locked = lockWindow();
            if (locked) hooks.placeRoot();
        }
        if (i == CountSlots()) break;
        slot& entry = fSlots[static_cast<size_t>(i)];
        if (!entry.builder)
        {
            LogEmpty(entry);
            continue;
        }
        const bool wantsLock = entry.windowLock == PanelWindowLock::Held;
        if (wantsLock && !locked) locked = lockWindow();
        if (!wantsLock && locked)
        {
            unlockWindow();
            locked = false;
        }
        if (wantsLock && !locked)
        {
            if (entry.required) result = -1;
            continue;
        }
        PanelBuildOutput output;
        if (!entry.builder(editor, output))
        {
            if (entry.required) result = -1;
            continue;
        }
        if (output.page != nullptr && hooks.addPage) hooks.addPage(entry.name, output.page);
    }
    if (locked) unlockWindow();
    return result;
}
