// The track inspector's Note Forwarding page without a window: the rule rows and their settings, the range
// pushes, the target menu, muting, the list commands and the rule-list presets with hostile payloads.
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/timeline/UILengthController.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "library/GenericPresetDB.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/ForwardingRuleList.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Drives a UITrackInspector directly and checks two things after each call: the rules kept in the
// shown track's routes and the rows that routingList shows for them. The fixture builds the song,
// editor, preset store and inspector and shows the piano track; tests then add rules, address them
// by index or select a row first. Phrases that a render would have forwarded are planted by hand,
// so that a command which should empty or delete them has something to act on. One test runs the
// forwarding itself, and the last one compares a drawing of the page with a stored image.
Track* AddForwardingTrack(Song& song, const char* name, int32_t type)
{
    auto* track = new Track(type, song.GetTrackCount() + 1, nullptr, &song, false, 0);
    track->SetName(name);
    song.AddTrack(track);
    return track;
}

// Gives the conditions in list order, so a single comparison checks the number, the kind and the
// order of the rules.
std::vector<int> RuleConditions(const Track* track)
{
    std::vector<int> out;
    for (const ForwardingRule& rule : track->routes)
        out.push_back(rule.condition);
    return out;
}

// Counts phrases by their kForwarded flag, whatever notes they hold. An emptied phrase still
// counts, which is how a test can tell a deleted phrase from an emptied one.
int ForwardedPhraseCount(const Track* track)
{
    int count = 0;
    for (PhraseInstance* p : track->phrases)
        count += (p->definition.flags & PhraseDef::kForwarded) != 0 ? 1 : 0;
    return count;
}

// Members are built from top to bottom and destroyed in reverse, so their order matters. The song
// goes away before the editor, which is why TearDown detaches it while both still exist.
class UITrackNoteForwardingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        piano = AddForwardingTrack(song, "Piano", Track::kTypeMIDI);
        bass = AddForwardingTrack(song, "Bass", Track::kTypeMIDI);
        strings = AddForwardingTrack(song, "Strings", Track::kTypeMIDI);
        // The fragments nest as root, part, line and slot, and only the four slots get a length:
        // 1024 each, 4096 in all.
        auto* part = new SongFragment;
        song.rootFragment->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < 4; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            line->AddChild(slot);
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        editor.SetSong(&song);
        inspector = new UITrackInspector(editor.GetBusContext(), &editor);
        // Preset commands now go to the store under the scratch folder. This has to be set before
        // a test saves or loads a preset through the inspector.
        inspector->forwardingPresets = &presets;
        inspector->ShowTrack(piano);
    }
    void TearDown() override
    {
        // The inspector was given the editor and shows a track of the song, so it is released
        // before the editor lets go of that song.
        inspector->Release();
        editor.SetSong(nullptr);
    }
    // The rule row of index, selected.
    void SelectRule(int32_t index)
    {
        UIList* list = inspector->routingList;
        // Rule rows have no parent item, settings rows do. The && keeps seen from advancing on a
        // settings row, so with rows rule 0, settings 0, rule 1, settings 1, index 1 picks item 2.
        // An index past the last rule selects nothing.
        int32_t seen = -1;
        for (int32_t i = 0; i < list->CountItems(); ++i)
            if (list->ItemAt(i)->parent == nullptr && ++seen == index)
                list->SelectItem(list->ItemAt(i), false, false, false);
        // The buttons are refreshed by hand here, so the checks that follow see states that match
        // the new selection.
        inspector->UpdateRoutingListButtons();
    }
    // The settings panel of rule index.
    UIElement* Settings(int32_t index)
    {
        UIList* list = inspector->routingList;
        // Finds the rule row as SelectRule does, then takes the content of the item right after
        // it. The result is null when there is no such rule or when its row is the last item, so
        // callers check it or count the rows first.
        int32_t seen = -1;
        for (int32_t i = 0; i < list->CountItems(); ++i)
            if (list->ItemAt(i)->parent == nullptr && ++seen == index)
                return i + 1 < list->CountItems() ? list->ItemAt(i + 1)->content : nullptr;
        return nullptr;
    }
    // A forwarded phrase from piano on target holding one note, as a render would leave it.
    PhraseInstance* Forwarded(Track* target)
    {
        // The planted note makes the event count nonzero, so a later count of 0 proves that a
        // command emptied the phrase. Its pitch of 40 lies outside the default range of 60 to 72,
        // and the tests expect it to go all the same.
        PhraseInstance* p = target->GetForwardedPhrase(piano);
        p->definition.notes.AddEvent(PhraseNoteEvent(0, 256, 40, 100));
        return p;
    }

    ThemeScope theme{"Dark V5"};
    ScratchFolder scratch;
    // The path comes from scratch, which therefore has to be declared above this member.
    GenericPresetDB presets{(scratch.Path() + "/NoteForwardingPresets").c_str(), "vqFORW"};
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Song song;
    Track* piano = nullptr;
    Track* bass = nullptr;
    Track* strings = nullptr;
    UITrackInspector* inspector = nullptr;
};

TEST_F(UITrackNoteForwardingTest, NewRulesTakeTheirDefaultsAndShowTheirSettings)
{
    struct rule_case
    {
        uint8_t condition;
        int32_t value1, value2;
        const char* control; // the first settings control, or null
        bool forwards;
    };
    // Rules are appended in this order, so cases[i] describes routes item i. Conditions 1 and 2
    // have a value control but no target menu, while condition 19 has a target menu and no value
    // control.
    const rule_case cases[] = {
        {1, 36, 0, "value1", false},   {2, 84, 0, "value1", false}, {5, 60, 72, "value1", true},
        {6, 1, 0, "mask", true},       {7, 17, 0, "mask", true},    {12, 256, 512, "value1", true},
        {15, 64, 100, "value1", true}, {16, 53, 0, "mask", true},   {19, 0, 0, nullptr, true},
    };
    for (const rule_case& c : cases)
        inspector->AddForwardingRule(c.condition);
    // Guards the loop below, which uses one index for both the rules and the table.
    ASSERT_EQ(piano->routes.CountItems(), static_cast<int>(std::size(cases)));
    // One rule row and one settings row per rule.
    EXPECT_EQ(inspector->routingList->CountItems(), 2 * piano->routes.CountItems());
    for (int i = 0; i < piano->routes.CountItems(); ++i)
    {
        const rule_case& c = cases[i];
        SCOPED_TRACE(c.condition);
        const ForwardingRule& rule = *piano->routes.ItemAt(i);
        EXPECT_EQ(rule.condition, c.condition);
        EXPECT_EQ(rule.value1, c.value1);
        EXPECT_EQ(rule.value2, c.value2);
        EXPECT_EQ(rule.targetId, -1);
        EXPECT_EQ(rule.muted, 0);
        // value3 carries the bit pattern of a float. 1.0 is stored as 0x3F800000, and a numeric
        // cast would read that as 1065353216.
        EXPECT_EQ(std::bit_cast<float>(rule.value3), 1.0f);
        UIElement* settings = Settings(i);
        ASSERT_NE(settings, nullptr);
        if (c.control != nullptr)
        {
            EXPECT_NE(settings->FindChild(c.control), nullptr);
        }
        EXPECT_EQ(settings->FindChild("target") != nullptr, c.forwards);
    }
    // The add menu offers the eighteen conditions, 8 and 9 left out.
    UIPopUp* menu = inspector->addRuleField->GetPopUp();
    // With 8 and 9 skipped, a condition up to 7 sits at its number minus 1 and one from 10 on at
    // its number minus 3. Condition 5 is therefore entry 4, and condition 10 is entry 7.
    ASSERT_EQ(menu->CountItems(), 18);
    EXPECT_EQ(menu->ItemAt(7)->Label(), ForwardingRule::ConditionName(10));
    EXPECT_EQ(menu->ItemAt(4)->Label(), "Forward note range to track");
}

TEST_F(UITrackNoteForwardingTest, ARangeKeepsItsLowNoteAtOrBelowItsHighNote)
{
    inspector->AddForwardingRule(ForwardingRule::kForwardRange);
    // Both controls are looked up once and read again after the changes below.
    // ForwardingRuleValueChanged has to update them in place, because rebuilding the settings rows
    // would leave these pointers dangling.
    auto* low = dynamic_cast<UIValueSelector<int32_t>*>(Settings(0)->FindChild("value1"));
    auto* high = dynamic_cast<UIValueSelector<int32_t>*>(Settings(0)->FindChild("value2"));
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(low->GetValue(), 60);
    EXPECT_EQ(high->GetValue(), 72);

    // The flag picks the value: false for value1, true for value2. Raising the low note from 60 to
    // 80 passes the high note of 72, which is pushed up to 80.
    inspector->ForwardingRuleValueChanged(0, false, 80);
    EXPECT_EQ(piano->routes.ItemAt(0)->value1, 80);
    EXPECT_EQ(piano->routes.ItemAt(0)->value2, 80);
    EXPECT_EQ(high->GetValue(), 80);

    // The push also works downwards: a high note of 50 pulls the low note from 80 to 50.
    inspector->ForwardingRuleValueChanged(0, true, 50);
    EXPECT_EQ(piano->routes.ItemAt(0)->value1, 50);
    EXPECT_EQ(piano->routes.ItemAt(0)->value2, 50);
    EXPECT_EQ(low->GetValue(), 50);

    // Lengths push the same way; a one-sided rule keeps its second value.
    inspector->AddForwardingRule(ForwardingRule::kForwardLengthBetween);
    // The defaults are 256 and 512, so a lower bound of 1024 has to carry the upper one along. The
    // control is fetched only after the change, and its own length must agree with the rule.
    inspector->ForwardingRuleValueChanged(1, false, 1024);
    EXPECT_EQ(piano->routes.ItemAt(1)->value2, 1024);
    auto* longest = dynamic_cast<UILengthController*>(Settings(1)->FindChild("value2"));
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(longest->Length(), 1024);
    inspector->AddForwardingRule(ForwardingRule::kForwardVelocityBelow);
    // 120 is above the second value of 100, yet nothing is pushed, because the two values of this
    // condition do not form a range.
    inspector->ForwardingRuleValueChanged(2, false, 120);
    EXPECT_EQ(piano->routes.ItemAt(2)->value1, 120);
    EXPECT_EQ(piano->routes.ItemAt(2)->value2, 100);
}

TEST_F(UITrackNoteForwardingTest, TheTargetMenuOffersOtherTracksAndATargetChangeEmptiesTheOldOne)
{
    inspector->AddForwardingRule(ForwardingRule::kForwardRange);
    auto* folder = AddForwardingTrack(song, "Folder", 3);
    (void)folder;
    UIPopUp menu;
    inspector->FillForwardingTargetMenu(&menu, 0);
    ASSERT_EQ(menu.CountItems(), 4); // None, the three MIDI tracks; the folder is left out
    EXPECT_EQ(menu.ItemAt(0)->Label(), "None");
    EXPECT_TRUE(menu.ItemAt(0)->IsMarked());
    // The shown track is listed but disabled, so the menu cannot make a track forward to itself.
    EXPECT_EQ(menu.ItemAt(1)->Label(), "Piano (this track)");
    EXPECT_FALSE(menu.ItemAt(1)->IsEnabled());
    EXPECT_EQ(menu.ItemAt(2)->Label(), "Bass");
    EXPECT_TRUE(menu.ItemAt(2)->IsEnabled());

    inspector->ForwardingRuleTargetChosen(0, bass->id);
    EXPECT_EQ(piano->routes.ItemAt(0)->targetId, bass->id);
    // The same menu is filled a second time. Entry 2 must now be marked, which would fail if the
    // fill appended its items, since the old unmarked entry would still sit there.
    inspector->FillForwardingTargetMenu(&menu, 0);
    EXPECT_TRUE(menu.ItemAt(2)->IsMarked());
    EXPECT_FALSE(menu.ItemAt(0)->IsMarked());

    // Planted while bass is the target, so that the change to -1, the id behind "None", has a
    // phrase to empty.
    PhraseInstance* received = Forwarded(bass);
    inspector->ForwardingRuleTargetChosen(0, -1);
    EXPECT_EQ(piano->routes.ItemAt(0)->targetId, -1);
    // The phrase is still read after the change: losing the target empties it and sets its length
    // to 0 but does not delete it. Only then is the pointer valid here.
    EXPECT_EQ(received->definition.notes.CountEvents(), 0);
    EXPECT_EQ(received->GetLength(), 0);
}

TEST_F(UITrackNoteForwardingTest, MutingEmptiesWhatTheRuleForwarded)
{
    inspector->AddForwardingRule(ForwardingRule::kForwardBelow);
    inspector->ForwardingRuleTargetChosen(0, bass->id);
    PhraseInstance* received = Forwarded(bass);
    inspector->ForwardingRuleMuteToggled(0);
    EXPECT_EQ(piano->routes.ItemAt(0)->muted, 1);
    EXPECT_EQ(received->definition.notes.CountEvents(), 0);
    // The toggle is not told which state is wanted, so a second call brings muted from 1 back to
    // 0.
    inspector->ForwardingRuleMuteToggled(0);
    EXPECT_EQ(piano->routes.ItemAt(0)->muted, 0);

    // Mute all sets every rule and every row's box, and empties each target.
    inspector->AddForwardingRule(ForwardingRule::kForwardAbove);
    inspector->ForwardingRuleTargetChosen(1, strings->id);
    // The first mute emptied the bass phrase, so it needs a new note. Without one the count of 0
    // below would hold even if muting all rules did nothing to bass.
    received = Forwarded(bass);
    PhraseInstance* other = Forwarded(strings);
    inspector->MuteAllForwardingRules(true);
    for (const ForwardingRule& rule : piano->routes)
        EXPECT_EQ(rule.muted, 1);
    EXPECT_EQ(received->definition.notes.CountEvents(), 0);
    EXPECT_EQ(other->definition.notes.CountEvents(), 0);
    for (int i = 0; i < inspector->routingList->CountItems(); ++i)
    {
        // The list mixes rule rows and settings rows. The cast yields null for items that are not
        // check box rows, and those are skipped.
        if (auto* row = dynamic_cast<UIStringCheckBoxItem*>(inspector->routingList->ItemAt(i)))
        {
            // The box shows that a rule is on, so a muted rule has state 0.
            EXPECT_EQ(dynamic_cast<UIButton*>(row->checkElement)->GetState(), 0);
        }
    }
    inspector->MuteAllForwardingRules(false);
    for (const ForwardingRule& rule : piano->routes)
        EXPECT_EQ(rule.muted, 0);
}

TEST_F(UITrackNoteForwardingTest, ListCommandsMoveAndRemoveRules)
{
    for (uint8_t condition : {3, 4, 5})
        inspector->AddForwardingRule(condition);
    // Nothing selected: Remove, Up and Down wait.
    EXPECT_FALSE(inspector->removeRuleButton->IsEnabled());
    EXPECT_FALSE(inspector->ruleUpButton->IsEnabled());

    // The first of three rules can move down but not up.
    SelectRule(0);
    EXPECT_TRUE(inspector->removeRuleButton->IsEnabled());
    EXPECT_FALSE(inspector->ruleUpButton->IsEnabled());
    EXPECT_TRUE(inspector->ruleDownButton->IsEnabled());
    inspector->MoveSelectedForwardingRule(true); // the first rule up: nothing
    EXPECT_EQ(RuleConditions(piano), (std::vector<int>{3, 4, 5}));
    // The argument is true for up and false for down. Rule 0, condition 3, changes places with
    // condition 4.
    inspector->MoveSelectedForwardingRule(false);
    EXPECT_EQ(RuleConditions(piano), (std::vector<int>{4, 3, 5}));
    // The moved rule stays selected, so a second press moves it on.
    EXPECT_EQ(inspector->SelectedForwardingRule(), 1);
    inspector->MoveSelectedForwardingRule(false);
    EXPECT_EQ(RuleConditions(piano), (std::vector<int>{4, 5, 3}));
    // After two moves the selected rule is at index 2, the last place, so Down has to be disabled
    // without a new selection.
    EXPECT_FALSE(inspector->ruleDownButton->IsEnabled());
    inspector->MoveSelectedForwardingRule(false); // the last rule down: nothing
    EXPECT_EQ(RuleConditions(piano), (std::vector<int>{4, 5, 3}));

    // A settings row stands for its rule.
    UIList* list = inspector->routingList;
    // The rows run rule, settings, rule, settings, so item 3 is the settings row of rule 1.
    list->SelectItem(list->ItemAt(3), false, false, false);
    EXPECT_EQ(inspector->SelectedForwardingRule(), 1);
    // The selection has to survive the target change, because the removal below works on the
    // selected rule and takes no index.
    inspector->ForwardingRuleTargetChosen(1, bass->id);
    PhraseInstance* received = Forwarded(bass);
    inspector->RemoveSelectedForwardingRule();
    // Rule 1 was condition 5, so 4 and 3 remain, and two rules with two rows each leave four
    // items. Removing a rule also empties the phrase it had filled in its target.
    EXPECT_EQ(RuleConditions(piano), (std::vector<int>{4, 3}));
    EXPECT_EQ(received->definition.notes.CountEvents(), 0);
    EXPECT_EQ(list->CountItems(), 4);
}

TEST_F(UITrackNoteForwardingTest, RemoveAllDeletesTheEmptiedPhrasesOfEveryTarget)
{
    // The fourth rule, condition 1, never gets a target, so the command also meets a rule that has
    // nothing to clean up.
    for (uint8_t condition : {3, 4, 5, 1})
        inspector->AddForwardingRule(condition);
    inspector->ForwardingRuleTargetChosen(0, bass->id);
    inspector->ForwardingRuleTargetChosen(1, bass->id); // named twice
    inspector->ForwardingRuleTargetChosen(2, strings->id);
    // The returned pointers are dropped on purpose: RemoveAllForwardingRules deletes both phrases,
    // and only the counts can be checked afterwards.
    Forwarded(bass);
    Forwarded(strings);
    ASSERT_EQ(ForwardedPhraseCount(bass), 1);
    ASSERT_EQ(ForwardedPhraseCount(strings), 1);
    inspector->RemoveAllForwardingRules();
    EXPECT_EQ(piano->routes.CountItems(), 0);
    // Two rules name bass, but it holds a single phrase from piano. The cleanup has to cope with a
    // target it has already dealt with.
    EXPECT_EQ(ForwardedPhraseCount(bass), 0);
    EXPECT_EQ(ForwardedPhraseCount(strings), 0);
    EXPECT_EQ(inspector->routingList->CountItems(), 0);
}

TEST_F(UITrackNoteForwardingTest, TracksWithoutNotesShowTheirRulesButTakeNoChanges)
{
    for (int32_t kind : {3, 4, 5})
    {
        SCOPED_TRACE(kind);
        Track* other = AddForwardingTrack(song, "Other", kind);
        // The rule is put straight into routes, since AddForwardingRule refuses tracks of these
        // kinds.
        other->routes.Add(NewForwardingRule(ForwardingRule::kForwardRange));
        inspector->ShowTrack(other);
        EXPECT_EQ(inspector->routingList->CountItems(), 2);
        EXPECT_FALSE(inspector->addRuleField->IsEnabled());
        EXPECT_FALSE(inspector->removeAllRulesButton->IsEnabled());
        SelectRule(0);
        // A rule is selected here, so the button is disabled because of the track and not for want
        // of a selection.
        EXPECT_FALSE(inspector->removeRuleButton->IsEnabled());
        // Direct calls bypass the disabled controls, so the methods have to check the track
        // themselves. If the removal went through, the count below would be 0; if only the
        // addition did, it would be 2.
        inspector->AddForwardingRule(ForwardingRule::kForwardBelow);
        inspector->RemoveAllForwardingRules();
        EXPECT_EQ(other->routes.CountItems(), 1);
    }
    // Enabling is decided again for each shown track, so going back to a MIDI track must undo the
    // disabled state.
    inspector->ShowTrack(piano);
    EXPECT_TRUE(inspector->addRuleField->IsEnabled());
}

TEST_F(UITrackNoteForwardingTest, PresetsKeepTargetIdsAndRefuseBrokenPayloads)
{
    inspector->AddForwardingRule(ForwardingRule::kForwardRange);
    inspector->AddForwardingRule(ForwardingRule::kForwardPitchClasses);
    // The id is stored without a lookup. The preset has to bring back 77 as it is, even though no
    // track answers to it.
    inspector->ForwardingRuleTargetChosen(0, 77); // no such track
    inspector->ForwardingRuleMuteToggled(1);
    PBuffer saved;
    inspector->SaveTrackForwardingPreset(&saved);
    presets.SetPreset("", "Two", saved);

    // Saving and loading both work on the shown track, so switching to bass here turns the round
    // trip into a copy from one track to another.
    inspector->ShowTrack(bass);
    EXPECT_FALSE(inspector->SelectTrackForwardingPreset("", "Two")); // the panel stays open
    ASSERT_EQ(RuleConditions(bass), (std::vector<int>{5, 16}));
    EXPECT_EQ(bass->routes.ItemAt(0)->targetId, 77);
    EXPECT_EQ(bass->routes.ItemAt(0)->value2, 72);
    EXPECT_EQ(bass->routes.ItemAt(1)->muted, 1);
    EXPECT_EQ(std::bit_cast<float>(bass->routes.ItemAt(1)->value3), 1.0f);
    EXPECT_EQ(inspector->routingList->CountItems(), 4);

    // An empty list round trips too; a missing preset changes nothing.
    inspector->ShowTrack(strings);
    PBuffer none;
    inspector->SaveTrackForwardingPreset(&none);
    presets.SetPreset("", "None", none);
    inspector->ShowTrack(bass);
    EXPECT_FALSE(inspector->SelectTrackForwardingPreset("", "Missing"));
    EXPECT_EQ(bass->routes.CountItems(), 2);
    // Loading replaces the list instead of adding to it: an empty preset takes bass from two rules
    // to none.
    inspector->SelectTrackForwardingPreset("", "None");
    EXPECT_EQ(bass->routes.CountItems(), 0);

    // Broken payloads leave the rules as they are.
    bass->routes.Add(NewForwardingRule(3));
    // A payload starts with the tag ROUL, a version byte of 1 and a 32-bit count, followed by the
    // rules. This one differs only in its tag and would otherwise be a valid empty list, so
    // accepting it would visibly clear the rule on bass.
    PBuffer wrongTag;
    wrongTag.AddUInt32(FourCC("ROUT"));
    wrongTag.AddUInt8(1);
    wrongTag.AddInt32(0);
    PBuffer wrongVersion;
    wrongVersion.AddUInt32(FourCC("ROUL"));
    wrongVersion.AddUInt8(2);
    wrongVersion.AddInt32(0);
    PBuffer huge;
    huge.AddUInt32(FourCC("ROUL"));
    huge.AddUInt8(1);
    // The count promises 2147483647 rules but only one follows, so the reader has to stop at the
    // end of the data and report failure.
    huge.AddInt32(0x7FFFFFFF);
    NewForwardingRule(5).Flatten(&huge);
    PBuffer truncated; // the last rule without its trailer
    // The first rule is complete and only the second is cut short. Loading is all or nothing, so
    // the first one must not reach the track either.
    truncated.AddBytes(saved.Data(), saved.Length() - 1);
    PBuffer tiny;
    tiny.AddUInt8('R');
    for (auto* payload : {&wrongTag, &wrongVersion, &huge, &truncated, &tiny})
    {
        presets.SetPreset("", "Bad", *payload);
        inspector->SelectTrackForwardingPreset("", "Bad");
        EXPECT_EQ(RuleConditions(bass), (std::vector<int>{3}));
        PBuffer reading = payload->ReadingView();
        TArray<ForwardingRule> rules;
        // The reader is also called directly, because unchanged rules alone do not show its
        // result: -1 means refused, while an empty list gives 0.
        EXPECT_EQ(ReadForwardingRuleList(&reading, &rules), -1);
    }
    // A list without its count reads as empty.
    PBuffer bare;
    bare.AddUInt32(FourCC("ROUL"));
    bare.AddUInt8(1);
    PBuffer reading = bare.ReadingView();
    TArray<ForwardingRule> rules;
    EXPECT_EQ(ReadForwardingRuleList(&reading, &rules), 0);
    EXPECT_EQ(rules.CountItems(), 0);
}

TEST_F(UITrackNoteForwardingTest, AChosenTargetReceivesTheMatchingNotesWhenTheTrackRenders)
{
    inspector->AddForwardingRule(ForwardingRule::kForwardRange);
    inspector->ForwardingRuleTargetChosen(0, bass->id);
    auto phrase = std::make_unique<PhraseInstance>();
    phrase->definition.length = 1024;
    phrase->length = 1024;
    PhraseInstance* p = piano->AddNewPhrase(std::move(phrase), 0);
    ASSERT_NE(p, nullptr);
    // The definition of this phrase gets no notes, so whatever reaches bass must come from
    // rendered_notes, which are filled by hand in place of a render.
    p->rendered_notes.Clear(1024);
    for (int16_t pitch : {48, 60, 66, 72, 73})
        p->rendered_notes.AddEvent(PhraseNoteEvent(0, 256, pitch, 100));
    piano->ApplyForwarding();
    PhraseInstance* received = bass->GetForwardedPhrase(piano);
    ASSERT_NE(received, nullptr);
    std::vector<int> pitches;
    for (int i = 0; i < received->definition.notes.CountEvents(); ++i)
        pitches.push_back(received->definition.notes.EventAt(i).note_rendered);
    // The default range of 60 to 72 includes both ends: 48 and 73 are dropped, 60 and 72 get
    // through, and the order is kept.
    EXPECT_EQ(pitches, (std::vector<int>{60, 66, 72}));
}
// The Note Forwarding page laid out at its preferred size and drawn as a window would.
PDrawSurface DrawForwardingPage(UITabGroup* tabs)
{
    // The page is selected and its limits are calculated before the preferred size is read,
    // because that size depends on them.
    tabs->SelectTab(3, true);
    tabs->CalculateGroupLimits();
    const float width = std::max(360.0f, tabs->PreferredWidth());
    const float height = std::max(120.0f, tabs->PreferredHeight());
    tabs->SetFrame(PRect(0, 0, width, height));
    // Layout repeats as long as LayoutChildren returns true, with new limits after each such pass.
    // The cap of six ends the loop even if the layout never settles.
    for (int pass = 0; pass < 6 && tabs->LayoutChildren(width, height); ++pass)
        tabs->CalculateGroupLimits();
    PDrawSurface surface = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
    UIWindowBase::DrawDetached(tabs, PRect(0, 0, width, height), &surface);
    return surface;
}

TEST_F(UITrackNoteForwardingTest, ThePageLooksAsBefore)
{
    for (uint8_t condition : {5, 6, 12, 15})
        inspector->AddForwardingRule(condition);
    inspector->ForwardingRuleTargetChosen(0, bass->id);
    inspector->ForwardingRuleMuteToggled(3);
    // Showing the track again refills the page from the stored rules. The selection comes after
    // it, so the refill cannot disturb the highlighted row.
    inspector->ShowTrack(piano);
    SelectRule(1);
    EXPECT_TRUE(MatchesGolden(DrawForwardingPage(inspector->tabs), "track_inspector_forwarding"));
}
} // namespace
