/*
 * Turns theme entry numbers and tokens into colours. Colour() shifts an entry number into a token
 * and passes it to ResolveToken(), which returns a literal unchanged and sends other tokens to the
 * current UIColorManager. Before that query RegisterMissing() fills the manager's gaps from
 * kThemeDefaults, with three globals under one mutex remembering which manager was handled and how
 * many entries it then had. With no manager, DefaultOf() reads the same table directly.
 */
#include "editor/phraseeditor/PhraseEditorTheme.h"

#include "ui/toolkit/UIColorManager.h"

#include <mutex>
#include <set>

namespace
{
// One row: the unshifted entry number, its default and its stored name. The value may be a link
// instead of a colour: 0x00200134 has 0x20 in its upper half, which is kWorkspace.
struct theme_default
{
    uint32_t entry;
    uint32_t value;
    const char* name;
};

// Trailing blanks belong to the names: they are the names themes store.
constexpr theme_default kThemeDefaults[] = {
    {phrase_theme::kWorkspace, 0xF00000, "Workspace"},
    {phrase_theme::kGrid, 0x00200134, "Workspace grid"},
    {phrase_theme::kGridBeat, 0x0020014E, "Workspace grid beat"},
    {phrase_theme::kShadedKey, 0x0020010D, "Workspace shaded key"},
    {phrase_theme::kChordNote, 0xFF506150, "Workspace chord note"},
    {phrase_theme::kChordRootNote, 0x0025010D, "Workspace chord root note"},
    {phrase_theme::kChordNoteTransposed, 0xFF506150, "Workspace chord note transposed"},
    {phrase_theme::kChordRootNoteTransposed, 0x0025010D, "Workspace chord root note transposed"},
    {phrase_theme::kRubberBox, 0x35A0E8BE, "Workspace rubberbox selection"},
    {phrase_theme::kTimelineSelection, 0x15FFFFFF, "Workspace Timeline Selection "},
    {phrase_theme::kTimelineBarSelected, 0xFFFFFFFF, "Timeline vertical bar selected color"},
    {phrase_theme::kPhraseSelectedLabel, 0xFFFFFFFF, "Phrase selected label"},
    {phrase_theme::kNoteSelectedBorder, 0xFFFFFFFF, "Note selected border"},
    {phrase_theme::kPhraseSelectedNote, 0xFF2C465A, "Phrase selected note "},
    {phrase_theme::kGlobalSelectionActive, 0xFF089EFD, "Global selection active"},
    {phrase_theme::kNormalText, 0xFFFFFFFF, "Normal text"},
    {phrase_theme::kAbsoluteNote, 0xFFF1AD63, "Absolute note"},
    {phrase_theme::kChordToneNote, 0xFF46AA64, "Chord note"},
    {phrase_theme::kScaleNote, 0xFF63AAF1, "Scale note"},
    {phrase_theme::kNonScaleNote, 0xFFF16363, "Non-scale note"},
    {phrase_theme::kPhraseSelectionActive, 0x72089EFD, "Phrase selection active"},
    {phrase_theme::kPhraseSelectionInactive, 0xA45C97BC, "Phrase selection inactive"},
    {phrase_theme::kPhraseUnselected, 0x36A7B0FF, "Phrase unselected"},
    {phrase_theme::kPhraseUnselectedLabel, 0xFFC8C8C8, "Phrase unselected label"},
    {phrase_theme::kNoteUnselectedLabel, 0xFF000000, "Note unselected label"},
    {phrase_theme::kNoteSelectedLabel, 0xFFFFFFFF, "Note selected label"},
    {phrase_theme::kVelocityBar, 0x80FFFFFF, "Velocity bar color "},
    {phrase_theme::kTrackButtonBackground, 0xFF000000, "Track header button normal background"},
    {phrase_theme::kTrackButtonGraphics, 0xFFAAAAAA, "Track header button normal graphics"},
};

std::mutex gRegistrationLock;
uint64_t gRegisteredSerial = 0; // the Serial() of the manager registered in
int gEntriesAfterRegistration = 0;

void RegisterMissing(UIColorManager* manager)
{
    // Held across both the early-out test and the registration, so two threads can't both find an
    // entry missing and register it twice.
    std::lock_guard<std::mutex> guard(gRegistrationLock);
    // A later manager, even one made at the freed one's address, and a changed list are looked at again.
    if (gRegisteredSerial == manager->Serial() && gEntriesAfterRegistration == manager->CountEntries())
        return;
    // Ids as the manager reports them, already shifted, hence the comparison with entry << 16
    // below. An entry found here is skipped, so a value the theme already has is not replaced by
    // the default.
    std::set<uint32_t> present;
    for (int i = 0; i < manager->CountEntries(); ++i)
    {
        char name[64];
        uint32_t id = 0;
        manager->GetEntryName(i, name, &id);
        present.insert(id);
    }
    for (const theme_default& entry : kThemeDefaults)
        if (present.count(entry.entry << 16) == 0)
            manager->RegisterColor(entry.entry << 16, entry.value, entry.name);
    // Recorded after the loop so that the count includes the rows just added; a count taken before
    // it would make the next call scan again.
    gRegisteredSerial = manager->Serial();
    gEntriesAfterRegistration = manager->CountEntries();
}

uint32_t DefaultOf(uint32_t entry)
{
    for (const theme_default& known : kThemeDefaults)
        if (known.entry == entry) return known.value;
    // Opaque black for a number that has no row in the table.
    return 0xFF000000;
}
} // namespace

namespace phrase_theme
{
uint32_t Colour(uint32_t entry)
{
    return ResolveToken(entry << 16);
}

uint32_t ResolveToken(uint32_t token)
{
    if (color_token::IsLiteral(token)) return token;
    UIColorManager* manager = UIColorManager::Current();
    if (manager == nullptr)
    {
        // Without a theme the defaults that are themselves links fall back to a plain grey.
        const uint32_t value = DefaultOf(token >> 16);
        // Follows no chain: the token 0x210000 gives entry 0x21, whose default 0x00200134 is a
        // link, so the result is the grey and not the workspace's own default.
        return color_token::IsLiteral(value) ? value : 0xFF303030;
    }
    // Must come before GetColor(), which could otherwise be asked for an entry the manager does
    // not have yet.
    RegisterMissing(manager);
    return manager->GetColor(token);
}
} // namespace phrase_theme
