#include "editor/songview/SongEditorTheme.h"

#include "ui/toolkit/UIColorManager.h"

namespace
{
struct entry_default
{
    uint32_t id;
    uint32_t value;
    const char* name;
};

// Trailing blanks belong to the names: they are the names themes store. A default 0xNN0000 follows that
// entry; 0xNN01mm mixes it toward white by mm/256 and 0xNN03mm gives it the alpha mm. Ids ending in 0xFFFF
// hold numbers (pixels).
constexpr entry_default kEntries[] = {
    {0x200000, 0xF00000, "Workspace"},
    {0x210000, 0x200134, "Workspace grid"},
    {0x220000, 0x20014E, "Workspace grid beat"},
    {0x230000, 0x20010D, "Workspace shaded key"},
    {0x250000, 0xFF506150, "Workspace chord note"},
    {0x260000, 0x25010D, "Workspace chord root note"},
    {0x270000, 0x250000, "Workspace chord note transposed"},
    {0x280000, 0x260000, "Workspace chord root note transposed"},
    {0x290000, 0x35A0E8BE, "Workspace rubberbox selection"},
    {0x4C0000, 0xFFFFD000, "Chord voicing active chord note"},
    {0x4D0000, 0xFF3A7C51, "Chord voicing possible chord note"},
    {0x1A0000, 0x40089EFD, "Workspace continuous envelope "},
    {0x1B0000, 0xFF089EFD, "Workspace MIDI controller "},
    {0x0A0000, 0x72089EFD, "Phrase selection active"},
    {0x0B0000, 0xA45C97BC, "Phrase selection inactive"},
    {0x0C0000, 0x36A7B0FF, "Phrase unselected"},
    {0x0D0000, 0xFF2C465A, "Phrase selected note "},
    {0x0E0000, 0xFFC8C8C8, "Phrase unselected label"},
    {0x0F0000, 0xFFFFFFFF, "Phrase selected label"},
    {0x2E0000, 0xFF000000, "Note unselected label"},
    {0x2F0000, 0xFFFFFFFF, "Note selected label"},
    {0x240000, 0x2F0000, "Note selected border"},
    {0x5E0000, 0x80FFFFFF, "Velocity bar color "},
    {0x2A0000, 0xFFF1AD63, "Absolute note"},
    {0x2B0000, 0xFF46AA64, "Chord note"},
    {0x2C0000, 0xFF63AAF1, "Scale note"},
    {0x2D0000, 0xFFF16363, "Non-scale note"},
    {0x020000, 0x200000, "Timeline background"},
    {0x030000, 0xFF6FB4E0, "Timeline selected range active"},
    {0x040000, 0xFF4F7F9E, "Timeline selected range inactive"},
    {0x050000, 0xFFFFFFFF, "Timeline normal text"},
    {0x060000, 0xFF000000, "Timeline selected text"},
    {0x070000, 0xFFAAAAAA, "Timeline grid"},
    {0x080000, 0xFF333333, "Timeline selected grid"},
    {0x090000, 0xFFAAAAAA, "Timeline playhead"},
    {0x1C0000, 0x030000, "Timeline vertical bar selected color"},
    {0x1D0000, 0x090000, "Timeline vertical bar unselected color"},
    {0x400000, 0xFFFFFFFF, "Master track chord"},
    {0x4A0000, 0xFF000000, "Master track selected chord"},
    {0x410000, 0xFFFF2020, "Master track non-scale chord"},
    {0x420000, 0xFF91A6FF, "Master track hover"},
    {0x430000, 0xFFAAAAAA, "Master track overridden chord"},
    {0x440000, 0xFFFFFFFF, "Master track original scale/tempo/signature"},
    {0x450000, 0xFFAAAAAA, "Master track reference scale/tempo/signature"},
    {0x460000, 0x100000, "Master track background"},
    {0x470000, 0x030000, "Master track active selection"},
    {0x480000, 0x040000, "Master track inactive selection"},
    {0x490000, 0xFFFF8080, "Master track recording"},
    {0x4B0000, 0x4FFFFFFF, "Master track grid "},
    {0x3E0000, 0xFF089EFD, "Chord menu button edge"},
    {0x100000, 0x200000, "Track header"},
    {0x110000, 0x100134, "Track header selected active"},
    {0x120000, 0x110000, "Track header selected inactive"},
    {0x130000, 0xFFB5B5B5, "Track title"},
    {0x140000, 0xFFFFFFFF, "Track title selected active"},
    {0x150000, 0xFFFFFFFF, "Track title selected inactive"},
    {0x160000, 0xFF000000, "Track header button normal background"},
    {0x170000, 0xFFAAAAAA, "Track header button normal graphics"},
    {0x180000, 0xFF000000, "Track header button selected background"},
    {0x190000, 0xFF339CDD, "Track header button selected graphics"},
    {0x1E0000, 0x160000, "Track header slider background"},
    {0x1F0000, 0xE50000, "Track header slider selection"},
    {0x4E0000, 0xFF29B000, "Track header midi slider"},
    {0x4F0000, 0xFF8D8D8D, "Track header audio gain slider"},
    {0x370000, 0xFFEEEEEE, "Track header slider label"},
    {0x380000, 0xFF606060, "Track separator line"},
    {0x360000, 0xF10382, "Keyboard focus rectangle "},
    {0x300000, 0xF0010D, "Inspector background "},
    {0x310000, 0x300000, "Browser background "},
    {0x320000, 0xF10134, "Browser active filter"},
    {0x330000, 0x310168, "Browser inactive filter"},
    {0x340000, 0xFF8EDFFF, "Phrase/rhythm length"},
    {0x350000, 0x15FFFFFF, "Workspace Timeline Selection "},
    {0x970000, 0xFFFFC459, "LIVE mode active timeline section color"},
    {0x3A0000, 0xA0BEBEBE, "Inspector/browser edge color "},
    {0x39FFFF, 8, "Inspector/browser corner rounding"},
    {0x3B0000, 0xFF089EFD, "Modal pop-up edge color "},
    {0x3CFFFF, 2, "Modal pop-up edge width"},
    {0x3DFFFF, 8, "Modal pop-up corner rounding"},
    {0x500000, 0xFFBAFFBF, "PLAY button color"},
    {0x510000, 0xFF9ED3FF, "STOP button color"},
    {0x520000, 0xA00000, "LOOP button color"},
    {0x530000, 0xFFFFCCCC, "RECORD button color"},
    {0x540000, 0xA00000, "FF/REW button color"},
    {0x550000, 0xA00000, "METRONOME button color"},
    {0x560000, 0xFFFFA0A0, "CLEAR button color"},
    {song_editor_theme::kGenerateButton, 0xFFFF9393, "GENERATE button color"},
    {0x580000, 0xFFFFC6F7, "DICE button color"},
    {0x590000, 0xA00000, "File menu button color"},
    {0x5A0000, 0xA00000, "Track button color"},
    {0x5B0000, 0xA00000, "Mode button color"},
    {0x5C0000, 0xFFBEB5FF, "PALETTE button color"},
    {0x5D0000, 0xFFFFBF49, "UNDO/REDO button color"},
    {0x5FFFFF, 0, "Track separator height"},
    {0x900000, 0xFFBBBBBB, "MIDI CC unselected point color"},
    {0x910000, 0xF10000, "MIDI CC selected point color"},
    {0x920000, 0xFFFFF800, "MIDI CC curve color"},
    {0x930000, 0x40FFF800, "MIDI CC curve shading"},
    {0x940000, 0xFFFFF800, "MIDI CC event color"},
    {0x950000, 0x10FFFFFF, "MIDI CC overridden curve color"},
    {0x960000, 0x30FF8000, "MIDI CC overriding curve color"},
};
} // namespace

namespace song_editor_theme
{
void RegisterEntries(UIColorManager& manager)
{
    for (const entry_default& entry : kEntries)
    {
        // A stored or themed value of this one entry is never kept: the button always starts from its
        // default.
        if (entry.id == kGenerateButton) manager.RemoveGenerateButtonColor();
        manager.RegisterColor(entry.id, entry.value, entry.name);
    }
}
} // namespace song_editor_theme
