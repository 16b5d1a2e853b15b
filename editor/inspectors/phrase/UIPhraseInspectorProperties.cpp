// The General and Chord pages: the properties of the selected phrases. Every control edits all selected
// phrases at once; the pages show the first of them.
#include "editor/inspectors/phrase/PhraseVoicingLabel.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/NameVariables.h"
#include "editor/TESKEditor.h"
#include "editor/chords/ChordVoicingEditor.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/InspectorRows.h"
#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/UILengthController.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "library/ArticulationDB.h"
#include "library/TextVariables.h"
#include "model/controller/MelodyRegeneratorHook.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/ChordVoicingDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/ElementWindowLock.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace
{
// These two index fPages. Go through GeneralPage() and ChordPage() instead of indexing directly,
// because the idea variant has no Chord page and ChordPage() turns that into a null pointer.
constexpr int kGeneralIndex = 0;
constexpr int kChordIndex = 1;
constexpr uint32_t kPropertiesWarningToken = 0xFF0000;
constexpr uint32_t kPropertiesValueToken = 0xF30000;
constexpr int32_t kPropertiesTextStyle = 227;
// A definition the General page shows only the header of.
constexpr uint32_t kHeaderOnly = 0x4000;
// The note generator of a phrase container.
constexpr uint32_t kContainerGenerator = 0x10000;
// Limits handed to the length controls of both the normal inspector and the idea variant. Both are
// whole multiples of 32 (1 times and 7992 times), the same number that is passed to SetFinestUnit,
// so keep them on that grid when changing them.
constexpr int32_t kShortestPhrase = 32;
constexpr int32_t kLongestPhrase = 255744;

// Puts content to the right of an empty indent. With the caption width as the indent, a control
// without a caption of its own lines up under the controls that InspectorRow places. The content
// becomes a child of the returned row.
UIElement* PropertiesIndent(float width, UIElement* content)
{
    auto* row = new UIElement(HORIZONTAL, nullptr, 0, 0);
    row->AddChild(new InspectorIndent(width, 0));
    row->AddChild(content);
    return row;
}

// The row shown in place of the properties when there is nothing to edit. The stretching spacer
// after the text takes up the rest of the row's width.
UIElement* NoPhraseText(const char* text, const char* name)
{
    auto* row = new UIElement(HORIZONTAL, name, 0, 0);
    row->AddChild(new UIString(text, nullptr, kPropertiesWarningToken, false));
    auto* spacer = new UIElement(HORIZONTAL, "spacer", 0, 0);
    spacer->SetSizeLimits(100, 64000, 0, 0, 1, 0);
    row->AddChild(spacer);
    return row;
}

// The menu item a magnet mode marks: 1 and 2 the first two, an envelope mode by its low bits.
int32_t MagnetItem(int32_t mode)
{
    // Envelope modes have bit 0x80 set and fill the items after the first two: 0x80 + 2 = 0x82,
    // masked with 0x7f, gives item 2; 0x81 gives 3 and 0x82 gives 4. Anything else, including 0
    // for a magnet that is off, falls through to item 0, so the menu has a valid label even while
    // it is hidden.
    if (mode == PhraseInstance::kMagnetAverage) return 1;
    if ((mode & 0x80) != 0) return ((mode + 2) & 0x7f);
    return 0;
}

// A phrase without a note generator is not a container; the null test has to come before the flags
// are read.
bool IsContainer(const PhraseInstance& phrase)
{
    const PhraseController* generator = phrase.definition.note_generator.get();
    return generator != nullptr && (generator->flags & kContainerGenerator) != 0;
}

// The header's name of a generated phrase: its note generator's ("Rhythm" for the rhythm-only one), else its
// link source's, else its own.
PString GeneratorHeaderName(const PhraseInstance& phrase)
{
    // The phrase's own generator wins even when the phrase is also linked to a source. The link
    // source is consulted only when there is no own generator, and the definition's name is the
    // last resort.
    if (const PhraseController* generator = phrase.definition.note_generator.get())
        return generator->GetName() == "Dummy" ? PString("Rhythm") : generator->GetName();
    if (const PhraseInstance* source = phrase.GetLinkSource();
        source != nullptr && source->definition.note_generator != nullptr)
        return source->definition.note_generator->GetName();
    return phrase.definition.name;
}

// A menu whose items each carry a message with the item's index; the inspector handles the message.
UIMenuField* IndexedMenu(UIPhraseInspector* inspector, uint32_t code, const char* const* labels, int count,
                         int32_t marked, const char* name, const char* help)
{
    // The items are numbered by their position in labels, and that number is all the handler
    // learns. Reordering or inserting a label therefore changes the meaning of the "item" value,
    // so the mapping to and from the phrase's fields must change with it.
    auto* popUp = new UIPopUp();
    for (int i = 0; i < count; ++i)
    {
        PMessage message(code);
        message.AddInt32("item", i);
        popUp->AddItem(new UIMenuItem(labels[i], &message, 0, 0))->SetMarked(i == marked);
    }
    // A marked value outside 0 to count - 1 falls back to the first label, which keeps the array
    // access in range. In that case the loop above has marked no item: with five labels and marked
    // = 5, the field shows labels[0] but nothing is ticked.
    auto* field = new UIMenuField("", labels[marked >= 0 && marked < count ? marked : 0], 0, popUp,
                                  UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                  [inspector](UIMenuField*, UIMenuItem* item)
                                  {
                                      if (item == nullptr || item->Message() == nullptr) return;
                                      // The inspector works on its own copy, so the message kept
                                      // by the item stays as built and can be sent again on the
                                      // next choice. The copy also stays valid if handling it
                                      // rebuilds the page and removes the item.
                                      PMessage copy(*item->Message());
                                      inspector->MessageReceived(&copy);
                                  });
    field->SetName(name);
    field->SetHelpText(help);
    // The magnet and lock menus are hidden while their switch is Off; with this flag a hidden menu
    // leaves no gap in its row.
    field->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    return field;
}

// An "Off"/"On:" or other choice bound to value; a change sends code with the chosen value as "state".
UIUniversalController2T<int32_t>*
ChoiceControl(UIPhraseInspector* inspector, uint32_t code, int32_t& value,
              std::initializer_list<std::pair<const char*, int32_t>> choices, const char* name,
              const char* help)
{
    auto* control = new UIUniversalController2T<int32_t>();
    control->fFitToCurrentLabel = true;
    for (const auto& [label, choice] : choices)
        control->AddValue(label, choice);
    // The control keeps the address of value, so value must outlive it. Callers pass members of
    // the inspector, not locals and not fields of a phrase: the control writes to the inspector's
    // copy, and the choice leaves as a message.
    control->fBoundVariable = &value;
    control->SetValue(value);
    control->UpdateLabel();
    control->SetName(name);
    control->SetHelpText(help);
    // Attached after SetValue, so filling in the initial value cannot send a message through this
    // callback. Keep that order, or building the page could be taken for an edit by the user.
    control->fOnChange = [inspector, code](UIUniversalController2T<int32_t>* changed)
    {
        PMessage message(code);
        message.AddInt32("state", changed->GetValue());
        inspector->MessageReceived(&message);
    };
    return control;
}

// A check box whose click sends code with its new state.
UIButton* PropertiesCheckBox(UIPhraseInspector* inspector, const char* label, uint32_t code, bool on,
                             const char* help)
{
    auto* box = new UICheckBox(label, static_cast<uint32_t>(0), nullptr, false);
    box->SetName(label);
    box->SetState(on ? 1 : 0);
    box->SetHelpText(help);
    // As in ChoiceControl, the handler is attached after the initial state is set, so showing a
    // phrase's value does not send it back as a change.
    box->SetClickHandler(
        [inspector, code](UIButton* clicked)
        {
            PMessage message(code);
            message.AddInt32("state", clicked->GetState());
            inspector->MessageReceived(&message);
        });
    return box;
}
} // namespace

// May be null before the page exists, which is why UpdatePhrasePropertiesViewTabbed tests it
// before doing anything else.
UIElement* UIPhraseInspector::GeneralPage() const
{
    return fPages[kGeneralIndex];
}

// Null in the idea variant, without looking at fPages at all. Every user of the result has to test
// it.
UIElement* UIPhraseInspector::ChordPage() const
{
    return fIdeaVariant ? nullptr : fPages[kChordIndex];
}

// Clears the pointers to controls that lived on the removed pages. It must run after each removal
// and before the rows are rebuilt, since not every rebuild creates every control: after an audio
// phrase or an empty selection all of these stay null. fLengthShown and fLengthUnit are left alone
// on purpose of the rebuild, as they carry the chosen length unit over to the next one.
void UIPhraseInspector::ForgetPropertyControls()
{
    fNameField = nullptr;
    fUseChordBox = fUseScaleBox = fAutoScaleBox = nullptr;
    fChordEditor = nullptr;
    fScaleEditor = nullptr;
    fVoicingField = fMagnetMenu = fLockMenu = fArticulationField = nullptr;
    fTransposeSlider = nullptr;
    fTransposeModeControl = nullptr;
}

// Rebuilds both pages from scratch: lock, empty, forget the old control pointers, then add the
// rows for the current state. The rows copy values out of the phrase, and their callbacks send
// edits back as messages to MessageReceived. Nothing here updates a control in place, so a pointer
// to a control on these pages does not outlive a call.
void UIPhraseInspector::UpdatePhrasePropertiesViewTabbed()
{
    UIElement* general = GeneralPage();
    UIElement* chord = ChordPage();
    if (general == nullptr) return;
    ElementWindowLock lock(general);
    // Without the lock nothing has been touched yet: the old rows stay and the control pointers
    // still match them. The lock has to come before the first RemoveAllChildren for this to hold.
    if (lock.Refused()) return;
    general->RemoveAllChildren(false, true);
    if (chord != nullptr) chord->RemoveAllChildren(false, true);
    ForgetPropertyControls();
    // One width for the caption column, measured once and passed to all rows of both pages so that
    // their controls line up. A caption wider than this text would not fit the column.
    const float labels = InspectorTextWidth("Mask Beginning: ");

    if (fIdeaVariant)
    {
        // The idea variant works on fCurrentPhrase alone and ignores the selection. It offers a
        // length for generated phrases and otherwise a hint, with different words for no phrase
        // and for a phrase that is not generated. The early return keeps it away from the rows
        // below.
        PhraseInstance* phrase = fCurrentPhrase;
        if (phrase != nullptr && phrase->definition.IsGenerated())
            AddIdeaLengthRow(phrase, labels);
        else
            general->AddChild(new UIString(phrase != nullptr
                                               ? "Length can be set for phrase generators only."
                                               : "Select a phrase generator to edit its properties.",
                                           nullptr, kPropertiesWarningToken, false));
        return;
    }
    const std::vector<PhraseInstance*> selection = EditorSelection();
    if (selection.empty())
    {
        general->AddChild(NoPhraseText("No phrase selected.", "no phrase"));
        if (chord != nullptr) chord->AddChild(NoPhraseText("No phrase selected.", "no phrase"));
        return;
    }
    // The values shown come from the current phrase if there is one, and from the first selected
    // phrase otherwise. The selection is known to be non-empty here, so front() is valid.
    PhraseInstance* phrase = fCurrentPhrase != nullptr ? fCurrentPhrase : selection.front();
    AddGeneralRows(phrase, selection, labels);
}

// Fills the General page and, through AddChordRows, the Chord page. Single values come from
// phrase; selection decides between the one-phrase and multi-phrase header, whether a length row
// appears, and which articulations are marked. The caller guarantees a non-null phrase, a
// non-empty selection and an existing General page.
void UIPhraseInspector::AddGeneralRows(PhraseInstance* phrase, const std::vector<PhraseInstance*>& selection,
                                       float labels)
{
    UIElement* general = GeneralPage();
    const PhraseDef& def = phrase->definition;
    if (selection.size() == 1)
    {
        // Kept in a named string because both snprintf calls below use its c_str(), which must
        // stay valid until they have run. A very long generator name is cut at the size of header
        // instead of overrunning it.
        const std::string position = PositionText(phrase->start);
        char header[512];
        if (def.IsGenerated())
            std::snprintf(header, sizeof header, "'%s' selected at %s.\n",
                          GeneratorHeaderName(*phrase).String(), position.c_str());
        else
            std::snprintf(header, sizeof header, "%s selected at %s.\n", def.IsAudio() ? "Audio" : "Phrase",
                          position.c_str());
        auto* text = new UIString(header, true);
        text->SetName("header");
        general->AddChild(text);
        if (def.IsAudio())
        {
            auto* block = new UIElement(VERTICAL, "audio file", 0, 0);
            const auto value = [&](const char* caption, const char* shown)
            {
                auto* string = new UIString(shown, nullptr, kPropertiesValueToken, false);
                block->AddChild(InspectorRow(caption, labels, string));
            };
            // The path shortened from the left, so that the file's own name stays readable.
            std::string path = def.audio_path.String();
            // Up to 40 characters are shown unchanged. A longer path becomes "..." plus its last
            // 37, again 40 in all: for a length of 50, substr(13) leaves 37.
            if (path.size() > 40) path = "..." + path.substr(path.size() - 37);
            value("File name:", path.c_str());
            AudioClip clip;
            // If no clip is found for the path, the length, channel and format rows are left out
            // and only the file name and the note below remain.
            if (phrase->definition.FindAudioClip(&clip))
            {
                char line[128];
                // A rate of zero or less is replaced by 44100, which keeps the division below
                // defined. With that rate, 88200 frames show as 2.00 secs.
                const double rate = clip.sampleRate > 0 ? clip.sampleRate : 44100.0;
                std::snprintf(line, sizeof line, "%d frames (%.2f secs)", static_cast<int>(clip.frames),
                              static_cast<double>(clip.frames) / rate);
                value("Length:", line);
                std::snprintf(line, sizeof line, "%d", clip.channels);
                value("Channels:", line);
                value("Format:", "floating point");
            }
            block->AddChild(new UIString("['info'] Composition stores references, not audio data", true));
            general->AddChild(block);
        }
    }
    else
    {
        // One phrase on a different track than the shown phrase is enough for the second wording.
        // Comparing with the shown phrase's track suffices, since if all equal it they equal each
        // other.
        bool oneTrack = true;
        for (const PhraseInstance* each : selection)
            oneTrack = oneTrack && each->track == phrase->track;
        auto* text = new UIString(
            oneTrack ? "Multiple phrases selected" : "Multiple phrases selected in multiple tracks", true);
        text->SetName("header");
        general->AddChild(text);
    }
    // Audio and header-only phrases end here, with no name, state, transpose or articulation rows.
    // AddChordRows is not reached either, so the Chord page stays empty and the control pointers
    // stay null. The shown phrase decides this for the whole selection.
    if (def.IsAudio() || (def.flags & kHeaderOnly) != 0) return;

    // Records whether a ghost or container row was added, so that the separator appears once after
    // either or both and not at all when there is neither.
    bool blocks = false;
    if (PhraseInstance* source = phrase->GetLinkSource())
    {
        auto* row = new UIElement(HORIZONTAL, "ghost row", 0, 0);
        row->AddChild(new UIString("[m]Phrase is a ghost![/m]", true));
        // The two buttons carry different phrases: "Select original" the link source, "Unghost"
        // the ghost itself. Both are plain pointers put in the message when the page is built, so
        // the page has to be rebuilt when either phrase goes away.
        PMessage select(FourCC("SlcO"));
        select.AddPointer("phrase", source);
        select.target = this;
        UIButton* original = CreateOperationsButton("Select original", FourCC("SlcO"), 0);
        original->SetMessage(&select);
        original->SetName("Select original");
        row->AddChild(original);
        PMessage unghost(FourCC("Ungh"));
        unghost.AddPointer("phrase", phrase);
        unghost.target = this;
        UIButton* own = CreateOperationsButton("Unghost", FourCC("Ungh"), 0);
        own->SetMessage(&unghost);
        own->SetName("Unghost");
        row->AddChild(own);
        general->AddChild(row);
        general->AddChild(PropertiesIndent(
            labels,
            PropertiesCheckBox(this, "Inhibit Copying Variations", FourCC("PInh"),
                               phrase->inhibit_copying_variations != 0,
                               "When set, any phrase variations on the original reference phrase\nare "
                               "not applied to the ghost phrase. That is the variations will\nnot be "
                               "copied from the reference phrase.")));
        blocks = true;
    }
    if (IsContainer(*phrase))
    {
        auto* row = new UIElement(HORIZONTAL, "container row", 0, 0);
        row->AddChild(new UIString("Phrase is a container!", true));
        PMessage breakUp(FourCC("Brek"));
        breakUp.AddPointer("phrase", phrase);
        breakUp.target = this;
        UIButton* button = CreateOperationsButton("Break Up Container", FourCC("Brek"), 0);
        button->SetMessage(&breakUp);
        button->SetName("Break Up Container");
        button->SetHelpText("Replace phrase container with phrases it contains");
        row->AddChild(button);
        general->AddChild(row);
        blocks = true;
    }
    if (blocks) general->AddChild(InspectorSeparator());

    // Length is offered for a single phrase that is not a ghost. In the other cases fLengthShown
    // keeps its old value, so returning from a multiple selection to the same phrase still finds
    // the unit chosen earlier.
    if (selection.size() == 1 && phrase->GetLinkSource() == nullptr)
    {
        auto* row = new UIElement(HORIZONTAL, "length row", 0, 0);
        auto* length = new UILengthController(2);
        length->SetName("length");
        length->SetFinestUnit(32);
        length->minimumLength = kShortestPhrase;
        length->maximumLength = kLongestPhrase;
        length->name = "Phrase length";
        // The unit the user chose survives a rebuild for the same phrase.
        length->SetLength(phrase->GetLength(), false, fLengthShown == phrase ? fLengthUnit : 0);
        fLengthShown = phrase;
        // Read back after SetLength, since with 0 passed the unit in use is known to the control
        // and not to the inspector. The next rebuild for this phrase then passes that unit.
        fLengthUnit = length->Unit();
        length->onChange = [this](UILengthController* changed)
        {
            // The unit is stored before the message goes out. If handling the message rebuilds the
            // page, the new length control already gets the unit the user just picked.
            fLengthUnit = changed->Unit();
            PMessage message(FourCC("PLen"));
            message.AddInt32("length", changed->Length());
            MessageReceived(&message);
        };
        row->AddChild(length);
        auto* gap = new UIElement(HORIZONTAL, "gap", 0, 0);
        gap->SetSizeLimits(fUnit, fUnit, 0, 0, 0, 0);
        row->AddChild(gap);
        // Tells the resize control whether the length belongs to a generator: the definition must
        // count as generated and also have a note generator of its own.
        const bool generatorLength = def.IsGenerated() && def.note_generator != nullptr;
        auto* mode = CreatePhraseResizeModeControl(fResizeMode, generatorLength);
        mode->SetName("resize mode");
        row->AddChild(mode);
        general->AddChild(InspectorRow("Length:", labels, row));
    }

    auto* nameRow = new UIElement(HORIZONTAL, "name row", 0, 0);
    PMessage rename(FourCC("PRna"));
    rename.target = this;
    // Shows the raw name of one phrase, with tokens such as {chords} not replaced, so that they
    // can be edited. The rename message goes to the inspector.
    fNameField = new UITextControl(160, "Name:", labels, kPropertiesTextStyle, &rename);
    fNameField->SetText(def.name.String(), "Name");
    fNameField->SetName("PRna");
    fNameField->SetHelpText("Phrase name.\nYou can rename multiple phrases.");
    nameRow->AddChild(fNameField);
    auto* info = new UIButton("", std::function<void(UIButton*)>{});
    info->SetupAsIconButton(FourCC("info"), FourCC("info"), true, "Tokens usable when naming phrases", 0,
                            0.8f, 0, 0);
    info->SetName("name tokens");
    info->SetClickHandler(
        [](UIButton* button)
        {
            // The window is looked up at click time from the button itself, so the handler
            // captures nothing. If the button is not in a UIWindowBase the cast gives null and no
            // bubble opens. The bubble is anchored at the middle of the button's lower edge: left
            // 10, right 30, bottom 20 gives the point (20, 20).
            auto* window = dynamic_cast<UIWindowBase*>(button->Window());
            if (window == nullptr) return;
            const PRect frame = button->GetFrame();
            window->OpenBubbleLayer(
                PPoint((frame.left + frame.right) / 2, frame.bottom), 1,
                PString(
                    "Use these tokens in the name:\n\n[b]{chords}[/b]: chord names (C, Dm...)\n[b]{chordsr}"
                    "[/b]: chord names with roman numerals (I, IIm...)\n[b]{chordst}[/b]: chord names with "
                    "traditional notation (I, ii...)\n[b]{part}[/b]: part name at phrase position\n[b]{line}"
                    "[/b]: line name at phrase position\n[b]{name}[/b]: current phrase "
                    "name\n[b]{length}[/b]: "
                    "phrase length in quarter notes\n\nOther usable tokens: [b]{date}[/b], [b]{time}[/b], "
                    "[b]{datetime}[/b],\n[b]{composer}[/b], [b]{title}[/b]"),
                nullptr, 0);
        });
    nameRow->AddChild(info);
    general->AddChild(nameRow);

    // Any non-zero muted value becomes 1, so the button has just two states to deal with.
    fStateChoice = phrase->muted != 0 ? 1 : 0;
    auto* state = new UIButton("Muted", std::function<void(UIButton*)>{});
    state->SetupAsRadioSegment(fStateChoice, "Mute/unmute phrase", false, false);
    state->SetName("Muted");
    state->SetClickHandler(
        [this](UIButton*)
        {
            PMessage message(FourCC("PMut"));
            // Sends the opposite of fStateChoice as it stands at the click: 1 for an unmuted
            // phrase, 0 for a muted one. The value is read from the member and not captured, so it
            // does not go stale while the button exists.
            message.AddInt32("state", fStateChoice != 0 ? 0 : 1);
            MessageReceived(&message);
        });
    general->AddChild(InspectorRow("State:", labels, state));

    if (!fIdeaVariant) AddChordRows(phrase, labels);

    // The inspector's own copy, to which the control is bound. Binding it to the phrase's field
    // directly would change that one phrase without a 'PTrM' message and leave the rest of the
    // selection behind.
    fTransposeChoice = phrase->transpose_mode;
    auto* mode =
        ChoiceControl(this, FourCC("PTrM"), fTransposeChoice,
                      {{"Disable", 0}, {"Notes", 1}, {"Phrase", 2}, {"Octave", 3}}, "transpose mode",
                      "Specify how the phrase is transposed when you drag it vertically:\n• Notes: the "
                      "lowest notes go to the top or the highest notes go to the bottom\n• Phrase: the "
                      "relationship between notes do not change, the phrase shape is preserved\n• "
                      "Octave: only octave transposition is allowed");
    fTransposeModeControl = mode;
    general->AddChild(InspectorRow("Transpose:", labels, mode));
    // The change callback sends 'PItr' itself: a message on the slider would reach the inspector twice.
    fTransposeSlider = new UISliderControl(InspectorTextWidth("00 Transpose: -36 XXX XXX XXX XXX +36"),
                                           "Transpose", "%.0f", -36, 36, "-36", "+36", nullptr, 0);
    fTransposeSlider->SetName("transpose");
    // Short of room it gives up the bar's spare width, keeping its captions and value apart.
    fTransposeSlider->SetLeastWidth(InspectorTextWidth("-36 Transpose: -36 +36"));
    fTransposeSlider->SetValue(static_cast<float>(phrase->transpose_amount), 3);
    fTransposeSlider->SetHelpText("Semitones to transpose");
    // Set after SetValue, so showing the stored amount does not come back as an edit. The amount
    // travels as a float under "value", unlike the integer "state" of the choice controls, so the
    // receiver must read it with the matching type.
    fTransposeSlider->changeCallback = [this](UISliderControl* slider, ui_action)
    {
        PMessage message(FourCC("PItr"));
        message.AddFloat("value", slider->GetValue());
        MessageReceived(&message);
    };
    general->AddChild(PropertiesIndent(labels, fTransposeSlider));
    // An active magnet transposes the phrase automatically, so the manual amount and mode are
    // shown but cannot be edited. This must follow the creation of both controls.
    if (phrase->magnet_mode != 0)
    {
        fTransposeSlider->SetEnabled(false);
        mode->SetEnabled(false);
    }

    general->AddChild(InspectorSeparator());
    // Starts with an empty menu and the label "Select". Without an articulation database or a
    // track both stay as they are, and the row is still shown.
    fArticulationField = new UIMenuField("", "Select", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                         [this](UIMenuField*, UIMenuItem* item)
                                         {
                                             if (item == nullptr || item->Message() == nullptr) return;
                                             PMessage copy(*item->Message());
                                             MessageReceived(&copy);
                                         });
    fArticulationField->SetName("articulation");
    fArticulationField->SetHelpText(
        "Articulation applied to the phrase.\nThe keyswitch and/or control change\noccurs at the very first "
        "event in the phrase\nand will be valid until a next phrase or note\narticulation is applied.\nNOTE: "
        "it "
        "is not possible to set the articulation\nfor phrases from multiple tracks because\ndifferent "
        "controller/articulation sets could be\nused in the tracks.");
    bool oneTrack = true;
    for (const PhraseInstance* each : selection)
        oneTrack = oneTrack && each->track == phrase->track;
    if (ArticulationDB* articulations = GetArticulationDB();
        articulations != nullptr && phrase->track != nullptr)
    {
        UIPopUp* menu = fArticulationField->GetPopUp();
        // The menu is built from the articulation set and group of the shown phrase's track alone.
        // That is why the field is disabled further down when the selection spans several tracks.
        PrepareArticulationMenu(*articulations, menu, phrase->track->GetArticulationSet(),
                                phrase->track->GetArticulationGroup(), FourCC("TArt"),
                                phrase->phrase_articulation);
        // Collects the distinct articulations of the whole selection. Phrases without one, or with
        // the hash -1, are skipped, and phrases sharing a hash count once.
        std::set<int32_t> hashes;
        for (const PhraseInstance* each : selection)
            if (each->articulation_hash != -1 && each->phrase_articulation != PhraseInstance::kNoArticulation)
                hashes.insert(each->articulation_hash);
        int marked = 0;
        for (int i = 0; i < menu->CountItems(); ++i)
        {
            UIMenuItem* item = menu->ItemAt(i);
            const PMessage* message = item != nullptr ? item->Message() : nullptr;
            if (message == nullptr) continue;
            // Starts at -2 to differ from the -1 that was kept out of the set above. Each item
            // with a message is then marked or unmarked by its hash, which replaces any mark based
            // on the shown phrase alone.
            int32_t hash = -2;
            message->FindInt32("artihash", &hash);
            const bool on = hashes.count(hash) != 0;
            item->SetMarked(on);
            marked += on ? 1 : 0;
        }
        // Two phrases with hashes 7 and 9 mark two items and give the "Multiple" label. If both
        // have 7, one item is marked and the field takes its label from it. With no mark, "Select"
        // remains.
        if (marked >= 2)
            fArticulationField->SetLabel("Multiple Articulations");
        else if (marked == 1)
            fArticulationField->UpdateLabel();
    }
    if (!oneTrack) fArticulationField->SetEnabled(false);
    general->AddChild(InspectorRow("Articulation:", labels, fArticulationField));
    UIButton* remove = CreateOperationsButton("Remove All Note Articulations", FourCC("TRAn"), 0);
    remove->SetName("TRAn");
    // The message is made by CreateOperationsButton, so its target is set afterwards, provided the
    // button has a message at all.
    if (PMessage* message = remove->Message(); message != nullptr) message->target = this;
    remove->SetHelpText(
        "Remove all articulations asssigned to notes\nin the selected phrases.\nYou can remove all "
        "phrase articulations\nby selecting 'None' in the above menu.");
    general->AddChild(PropertiesIndent(labels, remove));
}

// Fills the Chord page for one phrase. It expects a page already emptied and the old control
// pointers cleared, and adds nothing if there is no Chord page. Chord and scale rows come for
// every track type, the voicing, magnet and lock rows just for some.
void UIPhraseInspector::AddChordRows(PhraseInstance* phrase, float labels)
{
    UIElement* chord = ChordPage();
    if (chord == nullptr) return;
    // Like InspectorRow, but with a check box in the caption column. Fixing the column's least and
    // greatest width to labels keeps the editors aligned with the other rows.
    const auto boxRow = [&](UIButton* box, UIElement* editor)
    {
        auto* row = new UIElement(HORIZONTAL, nullptr, 0, 0);
        auto* caption = new UIElement(HORIZONTAL, nullptr, 0, 0);
        caption->SetSizeLimits(labels, labels, 0, 64000, 0, 0);
        caption->AddChild(box);
        row->AddChild(caption);
        if (editor != nullptr) row->AddChild(editor);
        chord->AddChild(row);
    };
    fUseChordBox = PropertiesCheckBox(this, "Use chord:", FourCC("PUch"), phrase->use_own_chord != 0,
                                      "You can override the master track chord for this phrase.");
    fChordEditor = new UIChordController2(0);
    fChordEditor->SetName("chord");
    fChordEditor->SetChord(&phrase->own_chord.Get(), false);
    // The message carries no chord, just the fact that it changed; the new value is in
    // fChordEditor. The callback is attached after SetChord, so loading the phrase's chord does
    // not trigger it.
    fChordEditor->onChange = [this](UIChordController2*)
    {
        PMessage changed(FourCC("PChd"));
        MessageReceived(&changed);
    };
    boxRow(fUseChordBox, fChordEditor);
    fUseScaleBox = PropertiesCheckBox(this, "Use scale:", FourCC("PUsc"), phrase->use_own_scale != 0,
                                      "You can override the master track scale for this phrase.");
    fScaleEditor = new UIScaleController2(0, 0);
    fScaleEditor->SetName("scale");
    fScaleEditor->SetScale(phrase->own_scale, false);
    // Works as for the chord: 'PScl' has no content, and the new scale is in fScaleEditor.
    fScaleEditor->SetChangeHandler(
        [this](UIScaleController2*)
        {
            PMessage changed(FourCC("PScl"));
            MessageReceived(&changed);
        });
    boxRow(fUseScaleBox, fScaleEditor);
    // Called once the scale box and the scale editor exist and show this phrase's values, so the
    // editor is updated for its context before it is first seen.
    ScaleContextChanged();
    // This state is a flag in the phrase's definition, while the "Use chord:" and "Use scale:"
    // boxes above show fields of the phrase instance itself.
    fAutoScaleBox = PropertiesCheckBox(
        this, "Use 'Auto' scale", FourCC("PAsc"), (phrase->definition.flags & PhraseDef::kAutoScale) != 0,
        "The master track scale is ignored for this phrase.\nInstead scales created "
        "from chords are used, e.g. 'G minor' scale for a Gm chord");
    chord->AddChild(fAutoScaleBox);

    // A phrase without a track is treated like one on a MIDI track. For other track types
    // fVoicingField, fMagnetMenu and fLockMenu stay null, so code using them must test them first.
    if (phrase->track == nullptr || phrase->track->type == Track::kTypeMIDI)
    {
        // The pop-up is empty here and gets its items each time it opens. Those items hold a
        // command string instead of a message, and the handler wraps it as "command" in a 'PVoi'
        // message.
        fVoicingField = new UIMenuField("", PhraseVoicingLabel(*phrase).String(), 0, new UIPopUp(), 0,
                                        [this](UIMenuField*, UIMenuItem* item)
                                        {
                                            if (item == nullptr) return;
                                            PMessage chosen(FourCC("PVoi"));
                                            chosen.AddString("command", item->GetData()->GetString());
                                            MessageReceived(&chosen);
                                        });
        fVoicingField->SetName("voicing");
        fVoicingField->SetHelpText(
            "Set chord voicing for phrases.\n'Use Track Voicing' will use the voicing set for the "
            "track.\n'[b]Closed[/b]' means the root position chord (Root-3rd-5th-7th-etc)\n'[b]Acoustic "
            "Guitar[/b]' will look up the chord in the guitar chord library.\n\nCreate new chord voicing in "
            "the "
            "editor!\n[b]Please note[/b]: you must define the voicing for 3-4-5-...-note chords.\nE.g. the "
            "first "
            "inversion is different for a major, 7th, 9th chord.\nThe program will choose the right voicing "
            "based on the chord note count.\n\n'[b]Apply Voicing On Chord[/b]' means the voicing will be "
            "applied "
            "on the chord,\nso duplicated notes in the voicing will not duplicate notes in the phrase,\nlike "
            "for "
            "acoustic guitar chords. This setting is ignored (always on)\nwhen using guitar chords. In other "
            "words, it means direct 1-to-1 mapping\nbetween master track chord notes and phrase chord "
            "notes.");
        fVoicingField->SetBeforeOpen(
            [this](UIPopUp* menu)
            {
                // Looks up the current phrase when the menu opens instead of capturing the phrase
                // pointer, which might be out of date by then. With no current phrase the menu is
                // left as it was.
                PhraseInstance* current = fCurrentPhrase;
                if (current == nullptr) return;
                menu->RemoveAllItems();
                // The kind of voicing counts only while the phrase uses its own. With the track as
                // source and kind 1, "Use track voicing" is marked and "Acoustic guitar" is not;
                // with own voicing and kind 0, both "Override Master Track Voicing" and "Closed
                // voicing" are marked.
                const bool own = current->voicing_source == PhraseInstance::kVoicingOwn;
                const auto add = [menu](const char* label, const char* data, bool marked)
                { menu->AddItem(new UIMenuItem(label, PValue::String(data)))->SetMarked(marked); };
                add("Use track voicing", "CVUseTrack",
                    current->voicing_source == PhraseInstance::kVoicingTrack);
                add("Use master track voicing", "CVUseMaster",
                    current->voicing_source == PhraseInstance::kVoicingMasterTrack);
                add("Override Master Track Voicing", "CVOverride", own);
                menu->AddSeparator();
                add("Apply voicing on chord", "CVApplyOnChord", current->voicing_apply_on_chord == 1);
                menu->AddSeparator();
                add("Closed voicing", "CVNone", own && current->voicing_kind == 0);
                add("Acoustic guitar", "CVGuitar", own && current->voicing_kind == 1);
                add("Edit voicing...", "CVEdit", false);
                menu->AddSeparator();
                // A heading for the presets that follow, disabled so that it cannot be picked as a
                // command.
                menu->AddItem(new UIMenuItem("Presets:", PValue::String("")))->SetEnabled(false);
                if (ChordVoicingDB* voicings = GetChordVoicingDB())
                {
                    // Kind 2 is a voicing known by name, so the name matters just for that kind
                    // and only while the phrase uses its own voicing. The local keeps the text
                    // behind name.String() alive during the call.
                    const PString name = own && current->voicing_kind == 2
                                             ? VoicingNamePart(current->voicing_name)
                                             : PString();
                    PrepareVoicingMenu(*voicings, menu, 0, name.String());
                }
            });
        chord->AddChild(InspectorRow("Chord voicing:", labels, fVoicingField));
        chord->AddChild(InspectorSeparator());

        // The order must agree with MagnetItem, which turns the phrase's magnet mode into an index
        // here: the first two are the non-envelope modes, items 2 to 4 the envelope ones.
        static const char* const kMagnetLabels[5] = {
            "Minimize note distance from previous phrase", "Approach average note height of previous phrase",
            "Highest note follows envelope", "Average note height follows envelope",
            "Each note follows the envelope within key"};
        const char* magnetHelp =
            "Automatically transpose phrase using the selected algorithm\ne.g. based on the "
            "previous phrase or an envelope.";
        // The magnet mode is split over two controls: this one holds on or off and sends 'PMgO',
        // the menu beside it holds the algorithm and sends 'PMgA' with the item's index.
        fMagnetChoice = phrase->magnet_mode != 0 ? 1 : 0;
        auto* magnetRow = new UIElement(HORIZONTAL, "magnet row", 0, 0);
        magnetRow->AddChild(ChoiceControl(this, FourCC("PMgO"), fMagnetChoice, {{"Off", 0}, {"On:", 1}},
                                          "magnet", magnetHelp));
        fMagnetMenu = IndexedMenu(this, FourCC("PMgA"), kMagnetLabels, 5, MagnetItem(phrase->magnet_mode),
                                  "magnet algorithm", magnetHelp);
        magnetRow->AddChild(fMagnetMenu);
        // The menu is built even when the magnet is off and merely hidden, so fMagnetMenu is valid
        // and can be shown again without a rebuild. The lock menu below works the same way.
        if (fMagnetChoice == 0) fMagnetMenu->Hide();
        chord->AddChild(InspectorRow("Magnet:", labels, magnetRow));

        static const char* const kLockLabels[3] = {
            "Find Nearest Scale Notes + Find Best Chord Inversions",
            "Find Next Scale Note Upward + Find Best Chord Inversions",
            "Find Previous Scale Note Downward + Find Best Chord Inversions"};
        const char* lockHelp =
            "Preserve phrase shape as much as possible even if the scale or chord changes.";
        fLockChoice = phrase->lock_to_scale != 0 ? 1 : 0;
        auto* lockRow = new UIElement(HORIZONTAL, "lock row", 0, 0);
        lockRow->AddChild(ChoiceControl(this, FourCC("PLkO"), fLockChoice, {{"Off", 0}, {"On:", 1}},
                                        "lock to scale", lockHelp));
        // In lock_to_scale 0 means off and the algorithms count from 1, while the menu counts from
        // 0. A value of 3 marks item 2, and choosing item 2 sends 2, so one has to be added to get
        // back to the phrase's value.
        fLockMenu = IndexedMenu(this, FourCC("PLkA"), kLockLabels, 3,
                                phrase->lock_to_scale >= 1 ? phrase->lock_to_scale - 1 : 0, "lock algorithm",
                                lockHelp);
        lockRow->AddChild(fLockMenu);
        if (fLockChoice == 0) fLockMenu->Hide();
        chord->AddChild(InspectorRow("Lock To Scale:", labels, lockRow));
    }
    // Stands outside the track type test, so the page ends with it in every case. It absorbs the
    // spare height and keeps the rows together at the top.
    auto* spacer = new UIElement(VERTICAL, "spacer", 0, 0);
    spacer->SetSizeLimits(0, 64000, 0, 64000, 1, 1);
    chord->AddChild(spacer);
}

// The single property row of the idea variant. The caller has checked that the phrase exists and
// is generated and that the General page is there. It has no resize mode control and does not keep
// the chosen unit: 0 is passed on each rebuild, and fLengthShown and fLengthUnit are not touched.
void UIPhraseInspector::AddIdeaLengthRow(PhraseInstance* phrase, float labels)
{
    auto* length = new UILengthController(2);
    length->SetName("length");
    length->SetFinestUnit(32);
    length->minimumLength = kShortestPhrase;
    length->maximumLength = kLongestPhrase;
    length->SetLength(phrase->GetLength(), false, 0);
    // Sends the same 'PLen' message as the length row of the normal inspector, so one handler
    // serves both. It is attached after SetLength, so showing the length does not count as an
    // edit.
    length->onChange = [this](UILengthController* changed)
    {
        PMessage message(FourCC("PLen"));
        message.AddInt32("length", changed->Length());
        MessageReceived(&message);
    };
    GeneralPage()->AddChild(InspectorRow("Length:", labels, length));
}
