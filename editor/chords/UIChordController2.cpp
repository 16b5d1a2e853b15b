#include "editor/chords/UIChordController2.h"

#include "editor/chords/ChordVoicingEditor.h"
#include "fileio/DroppedChordFile.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PMessage.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/PitchClass.h"
#include "theory/ScaleNameLists.h"
#include "theory/TheorySettings.h"
#include "theory/Voicing.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr uint32_t kLabelHoverToken = 0xF10000;
constexpr uint32_t kLabelNonScaleToken = 0x410000;
constexpr uint32_t kLabelTextToken = 0xB20000;
constexpr uint32_t kControllerElementFlags = 0x805A;
// With this element flag the controller hands its mouse moves on to its parent (the chords bar's boxes).
constexpr uint32_t kForwardMouseMoved = 0x20000000;

bool UnicodeAccidentals()
{
    return ReadTheorySetting(theory_settings::kUseUnicodeAccidentals) != 0;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

int DegreeCountOf(const Scale* scale)
{
    return scale != nullptr ? static_cast<int>(scale->NumberingList().size()) : 0;
}
} // namespace

UIChordController2::UIChordController2(uint32_t options)
    : UIElement(PRect(0, 0, 10, 10), "chordcontroller", kControllerElementFlags, 0, 64000, 0, 64000, -2,
                0.5f),
      flags(options)
{
    AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_TO_PREFW, 0);
    AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 0);
    fRootText = std::make_unique<PFormattedText>(" ", nullptr, 0xFF000000);
    fKindText = std::make_unique<PFormattedText>("", nullptr, 0xFF000000);
    fBassText = std::make_unique<PFormattedText>("", nullptr, 0xFF000000);
    fVoicingText = std::make_unique<PFormattedText>("", nullptr, 0xFF000000);
    labelGap = static_cast<float>(fRootText->GetWidth());
    SetLabels("C#/Db", "Major", "(Closed)", "");
    CalculateLimits();
    // The help text that offers the drop is also what makes the controller take files.
    if ((flags & CHORDCTRL_DROP_HELP) != 0) SetDropType(0, FourCC("_DRP"));
}

UIChordController2::~UIChordController2()
{
    // An open kind selector's builder must not reach back to a controller that is gone.
    if (chordBuilder != nullptr) chordBuilder->SetUserData(nullptr);
}

PFormattedText& UIChordController2::Text(label_part part) const
{
    switch (part)
    {
    case kRootLabel:
        return *fRootText;
    case kKindLabel:
        return *fKindText;
    case kVoicingLabel:
        return *fVoicingText;
    default:
        return *fBassText;
    }
}

const PString& UIChordController2::LabelText(label_part part) const
{
    return Text(part).Text();
}

void UIChordController2::SetLabels(const char* root, const char* kind, const char* voicing, const char* bass)
{
    fRootText->SetText(root);
    fKindText->SetText(kind);
    fVoicingText->SetText(voicing);
    fBassText->SetText(bass);
}

const Scale* UIChordController2::ActiveScale() const
{
    return &scale;
}

PString UIChordController2::NoteText(int value, int alteration) const
{
    const bool unicode = UnicodeAccidentals();
    if (chord.degreeMode != 0)
    {
        const TList<const char*>& numerals = GetRomanNumerals();
        const int count = numerals.CountItems();
        const int index = count > 0 ? std::clamp(value, 0, count - 1) : 0;
        std::string text;
        if (alteration == 1) text = unicode ? "\u266F" : "#";
        if (alteration == -1) text = unicode ? "\u266D" : "b";
        if (count > 0) text += numerals.ItemAt(index);
        return PString(text.c_str(), static_cast<int>(text.size()));
    }
    return GetNoteName(((value + alteration) % 12 + 12) % 12, false, ActiveScale(), unicode);
}

void UIChordController2::SetChord(const BasicChord* source, bool notify)
{
    if (source == nullptr) return;
    chord = *source;
    outOfScale = (flags & CHORDCTRL_SCALE_CHECK) != 0 && !ActiveScale()->ContainsChord(chord);

    PString root = NoteText(chord.root, chord.rootAlteration);
    if ((flags & CHORDCTRL_OCTAVE) != 0 && chord.octave >= 0) root += PString::Format("%d", chord.octave - 1);

    std::string kind;
    if ((flags & CHORDCTRL_SHORT_NAME) != 0)
    {
        const std::string_view shortNames = chord.shortNames.View();
        kind = std::string(shortNames.substr(0, shortNames.find(',')));
        if (kind.empty() && (flags & CHORDCTRL_COMPACT_MAJOR) == 0) kind = "M";
    }
    else
        kind = std::string(chord.name.View());
    if (UnicodeAccidentals())
    {
        ReplaceAll(kind, "#", "\u266F");
        ReplaceAll(kind, "b", "\u266D");
    }

    PString bass;
    if ((flags & CHORDCTRL_BASS) != 0 && chord.bass >= 0)
        bass = "/" + NoteText(chord.bass, chord.bassAlteration);

    std::string voicing;
    if ((flags & CHORDCTRL_VOICING) != 0 &&
        (chord.voicingTable[0] > 0 || (flags & CHORDCTRL_VOICING_ALWAYS) != 0))
    {
        if (chord.voicingPattern.IsEmpty() && chord.voicingTable[0] > 0)
            chord.voicingPattern = "Custom@" + VoicingTableToText(chord.voicingTable);
        const std::string_view pattern = chord.voicingPattern.View();
        voicing = "[" + std::string(pattern.substr(0, pattern.find('@'))) + "]";
        if (voicing == "[]") voicing = "[Closed]";
    }
    SetLabels(root.String(), kind.c_str(), voicing.c_str(), bass.String());

    Invalidate();
    CalculateLimits();
    RequestRelayout();
    if (notify && onChange) onChange(this);
}

void UIChordController2::SetScale(const Scale& source, bool notify)
{
    const int before = ActiveScale()->PrefersFlats();
    scale = source;
    if (ActiveScale()->PrefersFlats() != before)
    {
        const BasicChord copy(chord);
        SetChord(&copy, notify);
    }
}

const BasicChord* UIChordController2::GetChordWithOctave()
{
    if (chord.octave >= 0 || chord.kind != 0) return &chord;
    scratchChord = chord;
    scratchChord.octave = 5;
    return &scratchChord;
}

void UIChordController2::SetSizeFactor(float factor)
{
    sizeFactor = factor;
    PFontManager* fonts = PFontManager::Get();
    const float size = (fonts->GetLineHeight() - 4) * factor;
    PFont* font = fonts->GetFont(nullptr, 0, -size, 0);
    for (label_part part : {kRootLabel, kKindLabel, kVoicingLabel, kBassLabel})
        Text(part).SetFont(font);
    PFormattedText gap(" ", font, 0xFF000000);
    labelGap = static_cast<float>(gap.GetWidth());
    if (font != nullptr) font->Release();
    CalculateLimits();
}

float UIChordController2::LabelWidth(label_part part) const
{
    PFormattedText& text = Text(part);
    return text.Text().IsEmpty() ? 0 : static_cast<float>(text.GetWidth());
}

PRect UIChordController2::LabelRect(label_part part) const
{
    const float top = fFrame.top;
    const float bottom = fFrame.bottom;
    const float rootRight = fFrame.left + LabelWidth(kRootLabel);
    const float kindLeft = rootRight + labelGap;
    const float kindRight = kindLeft + LabelWidth(kKindLabel);
    const float bassLeft = kindRight + labelGap;
    const float bassWidth = LabelWidth(kBassLabel);
    switch (part)
    {
    case kRootLabel:
        return PRect(fFrame.left, top, rootRight, bottom);
    case kKindLabel:
        return PRect(kindLeft, top, kindRight, bottom);
    case kBassLabel:
        return PRect(bassLeft, top, bassLeft + bassWidth, bottom);
    default:
    {
        if ((flags & CHORDCTRL_VOICING) == 0) return PRect(0, 0, -1, -1);
        const float left = bassWidth > 0 ? bassLeft + bassWidth + labelGap : bassLeft;
        return PRect(left, top, left + LabelWidth(kVoicingLabel), bottom);
    }
    }
}

int UIChordController2::HitLabel(PPoint point) const
{
    for (label_part part : {kRootLabel, kKindLabel, kBassLabel, kVoicingLabel})
    {
        const PRect r = LabelRect(part);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return part;
    }
    return -1;
}

void UIChordController2::CalculateLimits()
{
    float width = LabelWidth(kRootLabel) + LabelWidth(kKindLabel) + labelGap;
    if (LabelWidth(kBassLabel) > 0) width += labelGap + LabelWidth(kBassLabel);
    if ((flags & CHORDCTRL_VOICING) != 0 && LabelWidth(kVoicingLabel) > 0)
        width += labelGap + LabelWidth(kVoicingLabel);
    const float height = sizeFactor * PFontManager::Get()->GetLineHeight();
    SetPreferredSize(width, height);
    ApplyLimitsAndRules();
}

uint32_t UIChordController2::LabelColor(label_part part) const
{
    const UIColorManager* colours = UIColorManager::Get();
    uint32_t colour = colours->GetColor(hover[static_cast<size_t>(part)] ? kLabelHoverToken
                                        : outOfScale                     ? kLabelNonScaleToken
                                                                         : kLabelTextToken);
    if (!IsEnabled()) colour = (colour & 0x00FFFFFF) | 0x80000000;
    return colour;
}

void UIChordController2::Draw(PDrawSurface* surface)
{
    for (label_part part : {kRootLabel, kKindLabel, kVoicingLabel, kBassLabel})
    {
        PFormattedText& text = Text(part);
        if (text.Text().IsEmpty()) continue;
        const PRect r = LabelRect(part);
        if (!r.IsValid()) continue;
        text.SetColour(LabelColor(part));
        const PPoint origin(r.left, fFrame.top);
        text.Draw(surface, &origin);
    }
}

void UIChordController2::OpenSelector(label_part part, UIElement* selector)
{
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    if (window == nullptr)
    {
        delete selector;
        return;
    }
    fOpenedLayer = window->OpenStandardModalLayer(LabelRect(part), 1, selector, nullptr, 0, 0, nullptr, true,
                                                  false, false, false, -1, -1);
}

void UIChordController2::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    fOpenedLayer = 0;
    if (buttons != 1)
    {
        if (onOtherButtonClick) onOtherButtonClick(this);
        return;
    }
    if (clicks > 1)
    {
        if (onDoubleClick) onDoubleClick(this);
        return;
    }
    switch (HitLabel(point))
    {
    case kRootLabel:
    {
        UIElement* selector = PrepareNoteSelector();
        const bool majorTriad = chord.intervals.Count() == 3 &&
                                chord.intervals[1] - chord.intervals[0] == 4 &&
                                chord.intervals[2] - chord.intervals[0] == 7;
        if ((flags & CHORDCTRL_COMPACT_MAJOR) != 0 && majorTriad) selector->AddChild(PrepareChordSelector());
        OpenSelector(kRootLabel, selector);
        return;
    }
    case kKindLabel:
        OpenSelector(kKindLabel, PrepareChordSelector());
        return;
    case kBassLabel:
        OpenSelector(kBassLabel, PrepareBassSelector());
        return;
    case kVoicingLabel:
        OpenSelector(kVoicingLabel, PrepareVoicingSelector());
        return;
    default:
        if (onClickOutsideLabels) onClickOutsideLabels(this, point, static_cast<uint32_t>(modifiers));
        return;
    }
}

UIElement* UIChordController2::PrepareVoicingSelector()
{
    auto* group = new UIElement(VERTICAL, "voicingselector", 0, 0.5f);
    group->AddChild(BuildChordVoicingEditorElement(true, &chord, const_cast<Scale*>(ActiveScale()), nullptr,
                                                   [this](const PString& text)
                                                   {
                                                       BasicChord copy(chord);
                                                       copy.SetVoicing(text);
                                                       copy.UpdateSlashBassFromVoicing(ActiveScale());
                                                       SetChord(&copy, true);
                                                   }));
    return group;
}

void UIChordController2::MouseMoved(PPoint point, UITransitMode transit, PMessage* message)
{
    if (transit == 0) return;
    if (transit == UI_TRANSIT_EXITED)
    {
        hover.fill(false);
        if (message == nullptr && Window() != nullptr) UICursor::SetTo(CURSOR_ARROW, Window());
        Invalidate();
    }
    else
    {
        const int hit = HitLabel(point);
        std::array<bool, 4> marks{};
        if (hit >= 0) marks[static_cast<size_t>(hit)] = true;
        if (marks != hover)
        {
            hover = marks;
            Invalidate();
        }
    }
    if ((fFlags & kForwardMouseMoved) != 0 && Parent() != nullptr)
    {
        UITransitMode forwarded = transit;
        if (transit == UI_TRANSIT_EXITED && Parent()->GetFrame().Contains(point))
            forwarded = UI_TRANSIT_INSIDE;
        Parent()->MouseMoved(point, forwarded, message);
    }
}

void UIChordController2::StepNote(bool bass, bool up)
{
    BasicChord copy(chord);
    int16_t& value = bass ? copy.bass : copy.root;
    int8_t& alteration = bass ? copy.bassAlteration : copy.rootAlteration;
    if (copy.degreeMode == 0)
    {
        value = static_cast<int16_t>(((value + (up ? 1 : -1)) % 12 + 12) % 12);
    }
    else
    {
        const int count = std::max(DegreeCountOf(ActiveScale()), 1);
        if (up && alteration < 0)
            alteration = 0;
        else if (!up && alteration > 0)
            alteration = 0;
        else
        {
            alteration = 0;
            value = static_cast<int16_t>(((value + (up ? 1 : -1)) % count + count) % count);
        }
    }
    SetChord(&copy, true);
}

void UIChordController2::MouseWheel(PPoint point, float delta, int)
{
    const bool up = delta >= 0;
    const int hit = HitLabel(point);
    if (hit == kRootLabel)
    {
        StepNote(false, up);
        return;
    }
    if (hit == kBassLabel)
    {
        StepNote(true, up);
        return;
    }
    std::string name(chord.name.View());
    if (name.find("Major") != std::string::npos)
        ReplaceAll(name, "Major", "Minor");
    else if (name.find("Minor") != std::string::npos)
        ReplaceAll(name, "Minor", "Major");
    else
        return;
    ChordDB* library = GetChordDB();
    BasicChord record;
    if (library == nullptr || library->GetChordByName(name.c_str(), &record) != 0) return;
    BasicChord copy(chord);
    copy.intervals = record.intervals;
    copy.name = record.name;
    copy.shortNames = record.shortNames;
    copy.CalculateNotes(ActiveScale());
    SetChord(&copy, true);
}

bool UIChordController2::AcceptsMouseDown(PPoint)
{
    return (GetModifiers() & key_modifier::kAlt) == 0;
}

void UIChordController2::MessageDropped(PPoint, PMessage* message)
{
    const char* path = nullptr;
    if ((flags & CHORDCTRL_DROP_HELP) == 0 || message == nullptr || message->what != FourCC("_DRP") ||
        message->FindString("file", &path) != 0 || path == nullptr)
        return;
    ChordProgression found;
    PString error;
    if (!ReadDroppedChordFile(path, &found, error))
    {
        if (auto* window = dynamic_cast<UIWindowBase*>(Window()))
            UIWindowBase::ShowErrorFeedback(window, error);
        return;
    }
    // The chord takes the file's harmony; where it stands and how long it lasts stay the embedding panel's.
    BasicChord dropped(*found.GetChord(0));
    dropped.start = chord.start;
    dropped.length = chord.length;
    SetChord(&dropped, true);
}

void UIChordController2::UpdateHelpText(PPoint)
{
    const PString name = chord.GetName(15, const_cast<Scale*>(ActiveScale()));
    std::string text = "[b]Chord[/b] is " + std::string(name.View());
    if ((flags & (CHORDCTRL_OCTAVE | CHORDCTRL_VOICING)) != 0)
    {
        text += "\n\nClick on the root note, ";
        if ((flags & CHORDCTRL_BASS) != 0) text += "bass note, ";
        text += "chord name ";
        if ((flags & CHORDCTRL_VOICING) != 0) text += "or voicing ";
        text += "to edit";
    }
    else
        text += "\n\nClick on the root note or chord name to edit";
    if ((flags & CHORDCTRL_SPLIT_JOIN_HELP) != 0) text += "\nAlt-click to split/join chords";
    if ((flags & CHORDCTRL_DROP_HELP) != 0)
        text += "\n\nDrop a MIDI or MusicXML file to replace the chord.\nMusicXML (.musicxml, .xml) should "
                "include harmony description.";
    SetHelpText(text.c_str());
    if (!text.empty()) AddFlags(UI_SHOW_HELP_TEXT);
}

uint32_t UIChordController2::SelectionColor()
{
    const UIColorManager* colours = UIColorManager::Get();
    const uint32_t selection = colours->GetColor(0xF10000);
    const uint32_t background = colours->GetColor(0xF00000);
    uint32_t result = background & 0xFF000000;
    for (int shift : {16, 8, 0})
    {
        const uint32_t a = (selection >> shift) & 0xFF;
        const uint32_t b = (background >> shift) & 0xFF;
        result |= (((80 * a + 176 * b) / 256) & 0xFF) << shift;
    }
    return result;
}
