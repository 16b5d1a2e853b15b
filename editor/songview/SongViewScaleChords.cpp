/*
 * Builds the palette section that offers chords for a slot from the scale in force, and applies
 * the clicks made in it. Each scale degree becomes a column holding the triads that fit the
 * degree, sometimes a seventh chord, and below them the slot's own chord over that degree as bass.
 * The buttons are also entered in the quick and slash groups of the shared tool layers, and the
 * slash group is how later chord changes reach its buttons without a rebuild. Click handlers write
 * into the slot's chord first and report through ChordChanged last.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/ChordButtonFlag.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/ChordDB.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr uint32_t kScaleChordFlags = CB_SELECTABLE | CB_EXCLUSIVE | CB_PREVIEW | CB_HELP_TEXT;
// Unlike the scale chords, a slash button can be toggled off, which is how a click takes the bass
// away again.
constexpr uint32_t kSlashChordFlags =
    CB_SELECTABLE | CB_EXCLUSIVE | CB_PREVIEW | CB_TOGGLE_OFF | CB_SHOW_BASS;
// Twelve entries, because the degree index is clamped to 0..11 before it is used here.
constexpr std::array<const char*, 12> kDegreeNumerals = {"I",   "II",   "III", "IV", "V",  "VI",
                                                         "VII", "VIII", "IX",  "X",  "XI", "XII"};
// The order matches the bits of GetTriadFlags: bit 0 major, bit 1 minor, bit 2 diminished, bit 3
// augmented.
constexpr std::array<const char*, 4> kTriadSuffixes = {"", "m", "dim", "aug"};

const char* AlterationPrefix(int alteration)
{
    // Zero and anything beyond two steps either way give no prefix.
    switch (alteration)
    {
    case -2:
        return "bb";
    case -1:
        return "b";
    case 1:
        return "#";
    case 2:
        return "##";
    default:
        return "";
    }
}

// The scale the section lays out: the nearest one set with a name and notes, "Auto" following the chord.
Scale SectionScale(SongFragment* slot, SongFragment** holder)
{
    *holder = nullptr;
    // The search starts at the slot and climbs through its parents, so the slot's own scale wins
    // over an inherited one.
    for (SongFragment* node = slot; node != nullptr; node = node->parent)
        if (node->HasScale() && !node->scale.name.IsEmpty() && node->scale.intervals.Count() > 0)
        {
            *holder = node;
            if (node->scale.name == "Auto")
            {
                // The scale is derived from the slot's chord even when "Auto" is set on a parent,
                // while the holder remains that parent.
                Scale derived;
                BasicChord chord(slot->chord);
                derived.SetFromChord(&chord);
                return derived;
            }
            return node->scale;
        }
    // The holder stays null here, which tells the caller that no fragment supplied the scale.
    return Scale("Major", 0, nullptr);
}

// The bass of `button` in the form `chord` names its bass in: a scale degree for a degree chord, else a pitch
// class, so that a slot switching between the two keeps each button over the note of its own degree.
void SlashBassFor(const BasicChord& chord, const BasicChord& button, const Scale& scale, int16_t* bass,
                  int8_t* alteration)
{
    *bass = button.bass;
    *alteration = button.bassAlteration;
    // A negative bass means none, and a button already in the chord's form needs no conversion;
    // both keep the copied values.
    if (button.bass < 0 || (chord.degreeMode != 0) == (button.degreeMode != 0)) return;
    if (chord.degreeMode != 0)
    {
        *bass = static_cast<int16_t>(scale.GetDegreeOfNote(button.bass + button.bassAlteration, alteration));
        return;
    }
    *bass = static_cast<int16_t>(scale.GetPitchClassOfDegree(button.bass, button.bassAlteration));
    *alteration = 0;
}
} // namespace

// Returns null without a slot, otherwise a new element tree that is not yet attached to a parent.
// The groups hold pointers to buttons inside that tree.
UIElement* MasterTrackChordTools::BuildScaleChordsSection(SongFragment* slot, const PString& currentName)
{
    if (slot == nullptr) return nullptr;
    SongFragment* holder = nullptr;
    const Scale scale = SectionScale(slot, &holder);
    auto* section = new UIElement(VERTICAL, "scalechords", 0, 0.5f);
    auto* title = new UIElement(HORIZONTAL, "scalechordstitle", 0, 0.5f);
    title->SetSpacing(4);
    PFont* heading = PFontManager::Get()->GetSystemBoldFont();
    title->AddChild(new UIString("Chords", heading, 0xFF0000, false));
    // Gives back the reference taken above, once the title string has been created with the font.
    if (heading != nullptr) heading->Release();
    title->AddChild(new UIString(" on", nullptr, 0xF30000, false));
    auto* link = new UIURLString(scale.GetName().String(), false);
    link->SetName("scalelink");
    // Without a fragment of its own the scale is the composition's.
    SongFragment* scaleHolder =
        holder != nullptr ? holder : (slot->song != nullptr ? slot->song->rootFragment : nullptr);
    // The handler keeps the fragment chosen at build time. The inspector opens at the bottom
    // centre of the link: edges 10 and 31 give 20.5, floored to 20.
    link->onClick = [this, scaleHolder](UIURLString* pressed)
    {
        const PRect frame = pressed->GetFrame();
        OpenRulesInMasterTrackInspector(scaleHolder,
                                        PPoint(std::floor((frame.left + frame.right) / 2), frame.bottom),
                                        fView.Window(), FourCC("HLsc"));
    };
    title->AddChild(link);
    section->AddChild(title);

    ChordToolLayers& tools = Layers();
    UIChordSettings* settings = ChordPaletteSettings();
    UIChordGroup& slash = tools.slashGroup;
    // Drops the pointers of the previous build, since RefreshSlashChordButtons walks this list.
    slash.buttons.MakeEmpty();
    slash.selected = nullptr;
    slash.settings = settings;
    slash.currentChord = slot->chord;
    const Scale* slotScale = slot->GetScale();
    slash.scale = slotScale != nullptr ? *slotScale : Scale();
    // Kept so that a later refresh converts basses with the same scale the columns were built
    // from.
    tools.slashScale = scale;
    settings->RegisterButtonList(chord_list_code::kSlash, &slash.buttons);
    settings->SetVoicingName(BasicChord(slot->chord).VoicingNameText());
    UIChordGroup& quick = tools.quickGroup;
    if (quick.settings == nullptr) quick.settings = settings;

    auto* columns = new UIElement(HORIZONTAL, "scalechordcolumns", 0, 0.5f);
    columns->SetSpacing(4);
    const int32_t naming = slot->GetInheritedValue();
    // Note names need a non-negative value whose low four bits are zero: 0x10 qualifies, 0x11 and
    // -1 do not.
    const bool noteNames = naming >= 0 && (naming & 0xF) == 0;
    for (int d = 0; d < scale.intervals.Count(); ++d)
    {
        auto* column = new UIElement(VERTICAL, "degree", 0, 0.5f);
        const int pitch = scale.root + scale.intervals[d];
        int8_t alteration = 0;
        const int index = scale.GetDegreeOfNote(pitch, &alteration);
        // Index 3 with alteration 1 gives "#IV".
        std::string numeral = AlterationPrefix(alteration);
        numeral += kDegreeNumerals[static_cast<size_t>(std::clamp(index, 0, 11))];

        std::vector<BasicChord> candidates;
        const uint8_t triads = scale.GetTriadFlags(d);
        // More than one triad may fit a degree. At index 1, flags of 2 give the single candidate
        // "IIm".
        for (int bit = 0; bit < 4; ++bit)
            if ((triads & (1 << bit)) != 0)
            {
                BasicChord triad;
                triad.SetFromName((numeral + kTriadSuffixes[static_cast<size_t>(bit)]).c_str());
                candidates.push_back(triad);
            }
        if (candidates.size() == 1)
        {
            // One triad fits the degree: the seventh the scale holds follows it.
            BasicChord resolved(candidates[0]);
            resolved.ResolveScaleDegree(&scale);
            for (int seventh : {10, 11, 9})
            {
                BasicChord withSeventh(resolved);
                withSeventh.AddInterval(seventh);
                if (!scale.ContainsChord(withSeventh)) continue;
                std::vector<unsigned char> notes;
                // Notes are laid out from 60, so a D minor seventh gives 62, 65, 69, 72. The clamp
                // keeps them in MIDI range before the narrowing cast.
                for (int16_t interval : withSeventh.intervals)
                    notes.push_back(static_cast<unsigned char>(
                        std::clamp(60 + withSeventh.root + withSeventh.rootAlteration + interval, 0, 127)));
                BasicChord found;
                if (ChordDB* library = GetChordDB())
                    library->FindOrCreateChord(notes.data(), static_cast<int>(notes.size()), &found, false,
                                               false);
                else
                    found = withSeventh;
                // The lookup used sounding notes, so the triad's degree root is put back and the
                // chord behaves like the other candidates below.
                found.root = candidates[0].root;
                found.rootAlteration = candidates[0].rootAlteration;
                found.degreeMode = 1;
                candidates.push_back(found);
                break;
            }
        }
        for (BasicChord& candidate : candidates)
        {
            // Named before the candidate may be resolved to notes, so the comparison with
            // currentName does not depend on noteNames.
            const PString name = RuleChordName(candidate, &scale);
            if (noteNames) candidate.ResolveScaleDegree(&scale);
            auto* button = new UIChordButton(&candidate, &quick, kScaleChordFlags);
            button->SetSelected(name == currentName ? 1 : 0);
            button->UpdateColor();
            // The handler needs its own copy, because the candidates end with this pass of the
            // loop.
            const BasicChord chosen(candidate);
            button->onClick = [this, slot, chosen](UIChordButton*)
            { ReplaceChordFromQuickLayer(slot, chosen); };
            column->AddChild(button);
            quick.buttons.AddItem(button);
        }

        // The slot's chord over this degree.
        BasicChord over(slot->chord);
        bool selected = false;
        if (over.degreeMode != 0)
        {
            over.bass = static_cast<int16_t>(index);
            over.bassAlteration = alteration;
            selected = slot->chord.bass == index && slot->chord.bassAlteration == alteration;
        }
        else
        {
            // The double modulo keeps negative pitches in 0..11: 14 becomes 2 and -1 becomes 11.
            over.bass = static_cast<int16_t>(((pitch % 12) + 12) % 12);
            over.bassAlteration = 0;
            selected = slot->chord.bass == over.bass;
        }
        auto* slashButton = new UIChordButton(&over, &slash, kSlashChordFlags);
        slashButton->SetSelected(selected ? 1 : 0);
        slashButton->UpdateColor();
        slashButton->onClick = [this, slot](UIChordButton* pressed) { SlashChordClicked(slot, pressed); };
        column->AddChild(slashButton);
        slash.buttons.AddItem(slashButton);
        columns->AddChild(column);
    }
    section->AddChild(columns);
    return section;
}

void MasterTrackChordTools::SlashChordClicked(SongFragment* slot, UIChordButton* button)
{
    if (slot == nullptr || button == nullptr) return;
    // Only the bass fields change; root and intervals stay. A button left unselected stands for no
    // bass, stored as -1.
    if (button->IsSelected())
    {
        slot->chord.bass = button->chord.bass;
        slot->chord.bassAlteration = button->chord.bassAlteration;
    }
    else
    {
        slot->chord.bass = -1;
        slot->chord.bassAlteration = 0;
    }
    ChordChanged(slot);
}

void MasterTrackChordTools::RefreshSlashChordButtons(SongFragment* slot)
{
    if (slot == nullptr) return;
    const ChordToolLayers& tools = Layers();
    for (UIChordButton* button : tools.slashGroup.buttons)
    {
        int16_t bass = -1;
        int8_t alteration = 0;
        // The button's old chord must be read before SetChord replaces it. If a slot in C major
        // switches from degrees to notes, bass 4 becomes 7 (G).
        SlashBassFor(slot->chord, button->chord, tools.slashScale, &bass, &alteration);
        button->SetSelected(bass == slot->chord.bass && alteration == slot->chord.bassAlteration ? 1 : 0);
        BasicChord over(slot->chord);
        over.bass = bass;
        over.bassAlteration = alteration;
        // The button now has the slot's chord form together with the converted bass, so the next
        // refresh starts from a matching pair.
        button->SetChord(&over);
    }
}

void MasterTrackChordTools::ReplaceChordFromQuickLayer(SongFragment* slot, const BasicChord& chord)
{
    if (slot == nullptr) return;
    // The chord is assigned first because the builder, slash buttons and voicing editor are all
    // updated from the slot.
    slot->chord.Assign(chord, true);
    if (quick_builder != nullptr) UpdateChordBuilder(slot, quick_builder, false, false);
    RefreshSlashChordButtons(slot);
    UpdateChordVoicingEditor(slot);
    ChordChanged(slot);
}
