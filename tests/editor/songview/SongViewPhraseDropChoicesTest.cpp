// A phrase or a rhythm dropped on a phrase of a lane: which choices the layer offers, what each one does to
// the phrase (or to every selected phrase of its track), and that closing the layer changes nothing.
#include "SongViewDropFixture.h"

#include "editor/songview/MIDIFileDrag.h"
#include "editor/songview/PhraseDrop.h"
#include "generate/generators/PhraseDB.h"
#include "generate/variations/VariationDB.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

namespace
{
using drop_choices_action = phrase_drop_action;

// A plain phrase of absolute quarter notes (two notes on one start make a chord) over length ticks.
PhraseDef DropChoicesDefinition(const char* name, uint32_t flags, int32_t length,
                                const std::vector<std::pair<int32_t, int>>& notes)
{
    PhraseDef def;
    def.name = name;
    def.flags = flags;
    def.length = length;
    // The note list has a length of its own beside the definition's, and both get the same value
    // here. Notes are added in the order given, with no sorting or check against the length, so a
    // test must pass them in the order it later expects.
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const auto& [at, pitch] : notes)
        list.AddEvent(PhraseNoteEvent(at, 256, pitch, 100));
    def.notes = list;
    return def;
}

// Deleted notes stay in the event list and are only marked, so they are skipped here. The starts
// come back in list order and are compared as whole vectors, which means a wrong order fails a
// test just as a wrong value does.
std::vector<int32_t> DropChoicesStarts(const PhraseNoteList& list)
{
    std::vector<int32_t> starts;
    for (const PhraseNoteEvent& note : list.events)
        if (!note.IsDeleted()) starts.push_back(note.start);
    return starts;
}

// Reads the rendered pitch of each note that is not deleted, in list order. Comparing pitches
// tells two definitions apart where their starts agree, such as two melodies that both begin at 0
// and 256.
std::vector<int> DropChoicesNotePitches(const PhraseNoteList& list)
{
    std::vector<int> pitches;
    for (const PhraseNoteEvent& note : list.events)
        if (!note.IsDeleted()) pitches.push_back(note.note_rendered);
    return pitches;
}

// Counts matching variations by exact name. It goes with the lookup below, which stops at the
// first match and so could not show that a second application had added a duplicate.
int DropChoicesCountVariationsNamed(const PhraseInstance* phrase, const char* name)
{
    int count = 0;
    for (int i = 0; i < phrase->GetVariationCount(); ++i)
        if (phrase->GetVariation(i)->name == name) ++count;
    return count;
}

// Gives the first variation of that name, or null when the phrase has none. The phrase keeps the
// variation, so the pointer is for looking at it within the test.
PhraseController* DropChoicesVariationOf(const PhraseInstance* phrase, const char* name)
{
    for (int i = 0; i < phrase->GetVariationCount(); ++i)
        if (phrase->GetVariation(i)->name == name) return phrase->GetVariation(i);
    return nullptr;
}
} // namespace

// Fixture that drives the choices layer from outside: a drop message opens it, its links are read
// or clicked, and the phrase, the undo label and the error text show what came of it. The layer is
// found again through its id on each call, since a choice may have closed it in between.
class SongViewPhraseDropChoices : public SongViewDropTest
{
public:
    // The base set-up runs first because the song view used on the next line belongs to it. The
    // choices are then pointed at the fixture's own variation library, so what an "Apply ..."
    // choice finds does not depend on a library elsewhere in the process.
    void SetUp() override
    {
        SongViewDropTest::SetUp();
        v->fPhraseDropChoices.drop_variation_library = &variations;
    }

    // Drops the definition (and, when given, the phrase it was taken from) on the middle of target.
    void DropOn(PhraseInstance* target, const PhraseDef* phrase, const PhraseDef* definition = nullptr,
                bool isRhythm = false)
    {
        // The message carries plain pointers to the definitions. The tests keep them as locals
        // that live past the click, because the choice is made well after this function has
        // returned.
        PMessage drop(FourCC("DRph"));
        drop.AddPoint("drop_point", Middle(target->track, target));
        // When both are given, the "phrase" entry is the rhythm and "phrasedef" the phrase it came
        // from. With Hits and Whole, the replacing choices take their notes from Whole and the
        // rhythm choice takes them from Hits.
        if (phrase != nullptr) drop.AddPointer("phrase", const_cast<PhraseDef*>(phrase));
        if (definition != nullptr) drop.AddPointer("phrasedef", const_cast<PhraseDef*>(definition));
        if (isRhythm) drop.AddBool("is_rhythm", true);
        Drop(drop);
    }
    // A non-zero id alone does not prove that the layer is open, as the id can outlast the layer.
    // Asking the window as well turns a closed layer into null, which the tests read as "no
    // choices offered".
    UIElement* ChoicesLayer()
    {
        if (v->fPhraseDropChoices.phrase_drop_layer == 0 ||
            !window->HasLayer(v->fPhraseDropChoices.phrase_drop_layer))
            return nullptr;
        return window->GetLayerElement(v->fPhraseDropChoices.phrase_drop_layer, nullptr, nullptr);
    }
    // The texts of the layer's links, in order, and whether the selection header comes first.
    std::vector<std::string> Links(bool* header = nullptr)
    {
        std::vector<std::string> texts;
        UIElement* layer = ChoicesLayer();
        if (header != nullptr) *header = false;
        if (layer == nullptr) return texts;
        layer->FindIf(
            [&](UIElement* e)
            {
                if (auto* link = dynamic_cast<UIURLString*>(e)) texts.emplace_back(link->GetText().String());
                // The header flag is set from whether any link has been collected so far, so it is
                // true only when the header element is met before the first link. A header further
                // down would leave the flag false.
                if (header != nullptr && e->GetName() != nullptr &&
                    std::strcmp(e->GetName(), "allselected") == 0)
                    *header = texts.empty();
                // Returning false keeps the search going, so the whole layer is visited instead of
                // stopping at the first link.
                return false;
            });
        return texts;
    }
    // Clicks the link of the action; false when the layer has none.
    bool Click(drop_choices_action action)
    {
        UIElement* layer = ChoicesLayer();
        if (layer == nullptr) return false;
        // The links carry their action's text as their element name, so the text of the action is
        // enough to find the right one whatever its place in the layer.
        const char* text = PhraseDropChoices::PhraseDropActionText(action);
        auto* link = dynamic_cast<UIURLString*>(layer->FindIf(
            [&](UIElement* e) { return e->GetName() != nullptr && std::strcmp(e->GetName(), text) == 0; }));
        if (link == nullptr) return false;
        // Calls the link's handler directly, without a mouse press, then runs the jobs waiting for
        // the main thread so that their effects can be checked on return. True means only that the
        // link was there and was clicked, not that the choice succeeded.
        link->onClick(link);
        platform.RunMainThreadJobs();
        return true;
    }
    // Clicks the link of the action and waits until its layer has closed.
    bool Choose(drop_choices_action action)
    {
        // False has two meanings: there was no such link, or the layer was still open after the
        // wait. A test that expects the layer to stay can use Click instead and avoid waiting for
        // a close that does not come.
        if (!Click(action)) return false;
        // Waits at most 400 rounds of 5 ms, about two seconds. The main thread jobs have to be run
        // inside the loop, because this thread is the one that runs them and sleeping alone would
        // not let them proceed.
        for (int i = 0; i < 400 && window->HasLayer(v->fPhraseDropChoices.phrase_drop_layer); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            platform.RunMainThreadJobs();
        }
        return !window->HasLayer(v->fPhraseDropChoices.phrase_drop_layer);
    }
    // A phrase made by a generator with a rhythm generator of its own.
    PhraseInstance* AddGeneratedPhrase(Track* track, int32_t start)
    {
        PhraseInstance* phrase = AddPhrase(track, start, 1024, "Generated");
        // The flag and the rhythm generator are both set, giving a target whose rhythm can be
        // replaced. The name "Pulse" differs from the one the generator carries after a
        // replacement, so the change can be seen.
        phrase->definition.flags |= PhraseDef::kGenerated;
        phrase->definition.rhythm_generator = std::make_unique<PhraseController>();
        phrase->definition.rhythm_generator->name = "Pulse";
        return phrase;
    }

    // Lent to the drop choices by pointer in SetUp. One test puts an emptied library in its place
    // and switches back to this one at the start of each round.
    VariationDB variations{nullptr};
};

TEST_F(SongViewPhraseDropChoices, TheChoicesFollowWhatIsDroppedAndWhereItLands)
{
    // The markup tags are part of the link texts and the comparison is exact, so a change of
    // wording or of emphasis fails here.
    const std::string replaceNew = "[b]Replace with New Phrase and Size[/b]";
    const std::string trim = "[b]Replace Phrase, Trim to Original Size[/b]";
    const std::string stretch = "[b]Replace and Stretch to Fit Original Size[/b]";
    const std::string withRhythm = "[b]Replace Phrase With Rhythm[/b]";
    const std::string melody = "[b]Apply Melody[/b]";
    const std::string shape = "[b]Apply Shape[/b]";
    const std::string rhythm = "[b]Apply Rhythm[/b]";
    const std::string generator = "[b]Replace Generator Rhythm[/b]";
    const std::string mapper = "[b]Convert To Rhythm Mapper And Apply Rhythm[/b]";
    // The three targets start 2048 ticks apart and are 1024 long, so they do not overlap and the
    // middle of each belongs to one phrase only.
    PhraseInstance* plain = AddPhrase(instrument, 0, 1024);
    PhraseInstance* generated = AddGeneratedPhrase(instrument, 2048);
    PhraseInstance* selected = AddPhrase(instrument, 4096, 1024);
    selected->selected = 1;
    v->UpdateLayout(false);
    const PhraseDef riff = DropChoicesDefinition("Riff", 0, 1024, {{0, 60}, {256, 64}});
    // Flag 0x1 makes a definition count as a rhythm even when the message does not say so. Riff
    // lacks it and is treated as a rhythm only in the case whose message carries the mark.
    const PhraseDef hits = DropChoicesDefinition("Hits", 0x1, 1024, {{0, 60}, {512, 60}});
    struct choices_case
    {
        const char* what;
        PhraseInstance* target;
        const PhraseDef* phrase;
        const PhraseDef* definition;
        bool isRhythm;
        bool header;
        std::vector<std::string> links;
    };
    // The table follows four rules. Replacing by size, melody and shape need a full phrase in the
    // drop; replacing with the rhythm needs a rhythm; replacing the generator rhythm needs a
    // rhythm and a generated target; applying the rhythm and converting to a mapper are offered in
    // all cases. The last case shows that a generated target alone does not bring the generator
    // choice.
    const std::vector<choices_case> cases = {
        {"a phrase on a plain phrase",
         plain,
         &riff,
         nullptr,
         false,
         false,
         {replaceNew, trim, stretch, melody, shape, rhythm, mapper}},
        {"a rhythm on a plain phrase", plain, &hits, nullptr, false, false, {withRhythm, rhythm, mapper}},
        {"a phrase marked as a rhythm", plain, &riff, nullptr, true, false, {withRhythm, rhythm, mapper}},
        {"a rhythm on a generated phrase",
         generated,
         &hits,
         nullptr,
         false,
         false,
         {withRhythm, rhythm, generator, mapper}},
        {"a rhythm with its phrase on a generated phrase",
         generated,
         &hits,
         &riff,
         true,
         false,
         {replaceNew, trim, stretch, withRhythm, melody, shape, rhythm, generator, mapper}},
        {"a rhythm with its phrase on a plain phrase",
         plain,
         &hits,
         &riff,
         true,
         false,
         {replaceNew, trim, stretch, withRhythm, melody, shape, rhythm, mapper}},
        {"a phrase on a selected phrase",
         selected,
         &riff,
         nullptr,
         false,
         true,
         {replaceNew, trim, stretch, melody, shape, rhythm, mapper}},
        {"a generator on a generated phrase",
         generated,
         &riff,
         nullptr,
         false,
         false,
         {replaceNew, trim, stretch, melody, shape, rhythm, mapper}},
    };
    for (const choices_case& c : cases)
    {
        DropOn(c.target, c.phrase, c.definition, c.isRhythm);
        bool header = false;
        EXPECT_EQ(Links(&header), c.links) << c.what;
        EXPECT_EQ(header, c.header) << c.what;
        EXPECT_EQ(instrument->phrases.CountItems(), 3) << c.what << ": the drop itself changes nothing";
        // The layer is closed before the next case, so the links read there belong to that case's
        // own drop.
        window->CloseTopLayer();
    }

    // Nothing is offered for an audio phrase, nor for a drop without a phrase.
    PMessage nothing(FourCC("DRph"));
    nothing.AddPoint("drop_point", Middle(instrument, plain));
    // With the id cleared, a layer found after this drop could only have been opened by it.
    v->fPhraseDropChoices.phrase_drop_layer = 0;
    Drop(nothing);
    EXPECT_EQ(ChoicesLayer(), nullptr);
    // This turns the shared plain phrase into an audio phrase, so it has to come after the cases
    // that use it as an ordinary target.
    plain->definition.flags |= PhraseDef::kAudio;
    DropOn(plain, &riff);
    EXPECT_EQ(ChoicesLayer(), nullptr);
}

TEST_F(SongViewPhraseDropChoices, TheReplacementsKeepTrimOrStretchToTheOldLength)
{
    // Twice as long as the phrase it lands on, so the three replacements give different results.
    // Trimming to 1024 drops the notes at 1024 and 1536; stretching halves each start, so 1536
    // becomes 768.
    const PhraseDef longer =
        DropChoicesDefinition("Long", 0, 2048, {{0, 60}, {512, 62}, {1024, 64}, {1536, 65}});
    struct replace_case
    {
        drop_choices_action action;
        int32_t length;
        std::vector<int32_t> starts;
    };
    const std::vector<replace_case> cases = {
        {drop_choices_action::kReplaceKeepLength, 2048, {0, 512, 1024, 1536}},
        {drop_choices_action::kReplaceTrim, 1024, {0, 512}},
        {drop_choices_action::kReplaceStretch, 1024, {0, 256, 512, 768}},
    };
    for (const replace_case& c : cases)
    {
        // Each round needs a fresh phrase, because the choice of the round before has rewritten
        // its target.
        PhraseInstance* target = AddPhrase(instrument, 0, 1024, "Old");
        const int32_t steps = v->recorded_undo_steps;
        DropOn(target, &longer);
        ASSERT_TRUE(Choose(c.action)) << static_cast<int>(c.action);
        // The replacement works in place: the same phrase object must still be in the track, with
        // new contents. This is asserted before the pointer is read again.
        ASSERT_TRUE(instrument->phrases.HasItem(target));
        EXPECT_EQ(target->GetLength(), c.length) << static_cast<int>(c.action);
        EXPECT_EQ(DropChoicesStarts(target->definition.notes), c.starts) << static_cast<int>(c.action);
        EXPECT_STREQ(target->definition.name.String(), "Long");
        EXPECT_NE(target->definition.flags & PhraseDef::kRegenerate, 0u);
        EXPECT_EQ(target->selected, 1) << "the replaced phrase is selected";
        EXPECT_EQ(v->recorded_undo_steps, steps + 1) << "one undo step";
        EXPECT_EQ(v->last_undo_label, "Phrase replaced by 'Long' in track 'Piano'");
        // Clears the track so that the next round can put its phrase at 0 again. The target
        // pointer is not used after this.
        instrument->DeletePhrasesInRange(0, SongView::kWholeSongEnd, true);
        v->UpdateLayout(false);
    }
}

TEST_F(SongViewPhraseDropChoices, ARhythmWithItsPhraseReplacesWithThePhraseOrWithTheHits)
{
    const PhraseDef whole = DropChoicesDefinition("Whole", 0, 1024, {{0, 67}, {256, 69}, {768, 71}});
    // The rhythm is shorter than both the old phrase and the whole one, and its pitches differ
    // from theirs. A result of 512 ticks therefore shows that the hits were used, and pitches 67,
    // 69 and 71 show that the whole phrase was.
    const PhraseDef hits = DropChoicesDefinition("Hits", 0x1, 512, {{0, 60}, {256, 60}});
    PhraseInstance* first = AddPhrase(instrument, 0, 1024, "Old");
    DropOn(first, &hits, &whole, true);
    ASSERT_TRUE(Choose(drop_choices_action::kReplaceKeepLength));
    EXPECT_EQ(DropChoicesNotePitches(first->definition.notes), (std::vector<int>{67, 69, 71}));
    // The label names the dropped rhythm although the notes came from its phrase, because the name
    // is that of the "phrase" entry.
    EXPECT_EQ(v->last_undo_label, "Phrase replaced by 'Hits' in track 'Piano'");

    PhraseInstance* second = AddPhrase(instrument, 2048, 1024, "Old");
    DropOn(second, &hits, &whole, true);
    ASSERT_TRUE(Choose(drop_choices_action::kReplaceWithRhythm));
    EXPECT_EQ(DropChoicesStarts(second->definition.notes), (std::vector<int32_t>{0, 256}));
    EXPECT_EQ(second->GetLength(), 512);
    EXPECT_EQ(v->last_undo_label, "Phrase replaced by rhythm 'Hits' in track 'Piano'");
}

TEST_F(SongViewPhraseDropChoices, OnASelectedPhraseEveryChoiceReachesTheSelectedPhrasesOfItsTrackOnly)
{
    PhraseInstance* a = AddPhrase(instrument, 0, 1024);
    PhraseInstance* b = AddPhrase(instrument, 2048, 1024);
    PhraseInstance* unselected = AddPhrase(instrument, 4096, 1024);
    PhraseInstance* otherTrack = AddPhrase(childMuted, 0, 1024);
    // The phrase on the other track is selected too. Its staying untouched shows that the reach of
    // a choice is the selection within the target's track, not the whole selection in the song.
    a->selected = b->selected = otherTrack->selected = 1;
    v->UpdateLayout(false);
    const PhraseDef riff = DropChoicesDefinition("Riff", 0, 1024, {{0, 60}, {0, 64}, {512, 67}});
    DropOn(b, &riff);
    ASSERT_TRUE(Choose(drop_choices_action::kApplyRhythm));
    for (PhraseInstance* phrase : {a, b})
    {
        PhraseController* variation = DropChoicesVariationOf(phrase, "Apply Rhythm");
        ASSERT_NE(variation, nullptr);
        ASSERT_NE(variation->note_list, nullptr);
        // The chord at 0 is one hit.
        EXPECT_EQ(DropChoicesStarts(*variation->note_list), (std::vector<int32_t>{0, 512}));
        // The first parameter of the variation carries the name of the dropped phrase as text.
        ASSERT_NE(variation->ParameterAt(0), nullptr);
        EXPECT_STREQ(variation->ParameterAt(0)->text_min.String(), "Riff");
    }
    EXPECT_EQ(unselected->GetVariationCount(), 0);
    EXPECT_EQ(otherTrack->GetVariationCount(), 0);
    EXPECT_EQ(v->last_undo_label, "Rhythm applied to phrase(s)");
    EXPECT_TRUE(Broadcast("TrackContentsChanged"));

    // A replacement of the selection keeps the selection as it is.
    DropOn(a, &riff);
    ASSERT_TRUE(Choose(drop_choices_action::kReplaceTrim));
    EXPECT_STREQ(a->definition.name.String(), "Riff");
    EXPECT_STREQ(b->definition.name.String(), "Riff");
    EXPECT_STREQ(unselected->definition.name.String(), "Phrase");
    EXPECT_EQ(a->selected, 1);
    EXPECT_EQ(b->selected, 1);
}

TEST_F(SongViewPhraseDropChoices, AMelodyOrShapeAppliedTwiceUpdatesItsOneVariation)
{
    PhraseInstance* target = AddPhrase(instrument, 0, 1024);
    const PhraseDef first = DropChoicesDefinition("Up", 0, 1024, {{0, 60}, {256, 62}, {512, 64}});
    const PhraseDef second = DropChoicesDefinition("Down", 0, 1024, {{0, 72}, {256, 71}});
    // Each choice is made twice with a different melody. The first adds the variation and the
    // second must find it again and swap the attached phrase, so one variation with pitches 72 and
    // 71 remains.
    for (const auto& [action, name, label] :
         {std::tuple{drop_choices_action::kApplyMelody, "Apply Melody", "Melody applied to phrase(s)"},
          std::tuple{drop_choices_action::kApplyShape, "Apply Shape", "Shape applied to phrase(s)"}})
    {
        DropOn(target, &first);
        ASSERT_TRUE(Choose(action)) << name;
        DropOn(target, &second);
        ASSERT_TRUE(Choose(action)) << name;
        EXPECT_EQ(DropChoicesCountVariationsNamed(target, name), 1) << name;
        const PhraseDef* attached = PhraseDefOf(DropChoicesVariationOf(target, name)->phrase_def.get());
        ASSERT_NE(attached, nullptr) << name;
        EXPECT_EQ(DropChoicesNotePitches(attached->notes), (std::vector<int>{72, 71}))
            << name << ": the second melody";
        EXPECT_EQ(v->last_undo_label, label);
    }
    // One variation for the melody and one for the shape: applying the second kind leaves the
    // first in place.
    EXPECT_EQ(target->GetVariationCount(), 2);
}

// Without the variation in the library an "Apply ..." choice changes no phrase: not the one without it, and
// not the selected ones that carry it already. The user is told, and the layer stays for another choice. A
// phrase alone that carries it is still updated.
TEST_F(SongViewPhraseDropChoices, AnApplyWhoseVariationTheLibraryLacksSaysSoAndChangesNothing)
{
    VariationDB bare{nullptr};
    // A newly made library already holds records, so it has to be emptied to stand for one that
    // lacks the variations.
    bare.RemoveAllRecords();
    ASSERT_EQ(bare.FindVariation("Apply Melody"), nullptr);
    PhraseInstance* plain = AddPhrase(instrument, 0, 1024);
    PhraseInstance* carrying = AddPhrase(instrument, 2048, 1024);
    const PhraseDef riff = DropChoicesDefinition("Riff", 0, 1024, {{0, 60}, {256, 64}});
    for (const auto& [action, name] : {std::pair{drop_choices_action::kApplyMelody, "Apply Melody"},
                                       std::pair{drop_choices_action::kApplyShape, "Apply Shape"},
                                       std::pair{drop_choices_action::kApplyRhythm, "Apply Rhythm"}})
    {
        SCOPED_TRACE(name);
        // The program's library gives the second phrase its variation first.
        v->fPhraseDropChoices.drop_variation_library = &variations;
        DropOn(carrying, &riff);
        ASSERT_TRUE(Choose(action));
        ASSERT_EQ(DropChoicesCountVariationsNamed(carrying, name), 1);
        v->fPhraseDropChoices.drop_variation_library = &bare;

        const std::string reason =
            std::string("The variation library has no '") + name + "' variation: no phrase was changed.";
        // Read after the first choice, which records a step of its own. Both refusals below are
        // measured against this number, and so is the single step of the update at the end.
        const int32_t steps = v->recorded_undo_steps;
        v->last_drop_error = "";
        DropOn(plain, &riff);
        // Click is used here because the layer is meant to stay open; Choose would wait its full
        // two seconds and then return false.
        ASSERT_TRUE(Click(action));
        EXPECT_NE(ChoicesLayer(), nullptr) << "the layer stays";
        EXPECT_STREQ(v->last_drop_error.String(), reason.c_str());
        EXPECT_EQ(plain->GetVariationCount(), 0);
        window->CloseLayer(v->fPhraseDropChoices.phrase_drop_layer, true, true);

        // Selected together, the one without the variation holds both back.
        plain->selected = carrying->selected = 1;
        v->UpdateLayout(false);
        // The count grows by one with each round, from 1 to 3, as the phrase collects the three
        // variations. It is compared with its value just before the refusal and not with a fixed
        // number.
        const int carried = carrying->GetVariationCount();
        v->last_drop_error = "";
        DropOn(carrying, &riff);
        ASSERT_TRUE(Click(action));
        EXPECT_NE(ChoicesLayer(), nullptr);
        EXPECT_STREQ(v->last_drop_error.String(), reason.c_str());
        EXPECT_EQ(plain->GetVariationCount(), 0);
        EXPECT_EQ(carrying->GetVariationCount(), carried);
        EXPECT_EQ(v->recorded_undo_steps, steps) << "no undo step for nothing";
        window->CloseLayer(v->fPhraseDropChoices.phrase_drop_layer, true, true);
        // Deselecting both makes the next drop concern the one phrase it lands on. Still selected,
        // the plain phrase would hold the update back again.
        plain->selected = carrying->selected = 0;
        v->UpdateLayout(false);

        // Alone, the phrase that carries it needs no library.
        const PhraseDef other = DropChoicesDefinition("Other", 0, 1024, {{0, 72}, {512, 71}, {768, 69}});
        // The emptied library is still in place, so this update can only work on the variation the
        // phrase already has.
        DropOn(carrying, &other);
        EXPECT_TRUE(Choose(action));
        EXPECT_EQ(DropChoicesCountVariationsNamed(carrying, name), 1);
        EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    }
}

TEST_F(SongViewPhraseDropChoices, ARhythmReplacesTheGeneratorsRhythmOrTurnsThePhraseIntoARhythmMapper)
{
    // Creating a phrase library also makes it the process's library, which the mapper choice needs
    // for its generator. One is made only when there is none, and it lasts until the end of the
    // test.
    std::unique_ptr<PhraseDB> generators;
    if (GetPhraseDB() == nullptr) generators = std::make_unique<PhraseDB>(nullptr);
    const PhraseDef hits = DropChoicesDefinition("Hits", 0x1, 512, {{0, 60}, {128, 60}, {384, 60}});

    PhraseInstance* generated = AddGeneratedPhrase(instrument, 0);
    DropOn(generated, &hits);
    ASSERT_TRUE(Choose(drop_choices_action::kReplaceGeneratorRhythm));
    // Fetched again after the choice, since the generator object may have been exchanged for
    // another.
    PhraseController* rhythm = generated->definition.rhythm_generator.get();
    ASSERT_NE(rhythm, nullptr);
    EXPECT_STREQ(rhythm->name.String(), "Manual Editing");
    ASSERT_NE(rhythm->note_list, nullptr);
    EXPECT_EQ(DropChoicesStarts(*rhythm->note_list), (std::vector<int32_t>{0, 128, 384}));
    EXPECT_EQ(v->last_undo_label, "Phrase generator rhythm replaced");

    // A length of 1536 equals neither the 512 of the hits nor the usual 1024, so the length check
    // below cannot pass by coincidence.
    PhraseInstance* plain = AddPhrase(instrument, 2048, 1536);
    // Taken before the choice, which changes the definition. Afterwards these pitches are looked
    // for in the phrase's rhythm map, while the dropped hits sit in the rhythm generator.
    const std::vector<int> sounding = DropChoicesNotePitches(plain->definition.notes);
    DropOn(plain, &hits);
    ASSERT_TRUE(Choose(drop_choices_action::kConvertToRhythmMapper));
    EXPECT_TRUE(plain->definition.IsGenerated());
    ASSERT_NE(plain->definition.note_generator, nullptr);
    EXPECT_STREQ(plain->definition.note_generator->name.String(), "Rhythm Mapper");
    EXPECT_EQ(plain->definition.length, 1536) << "the phrase keeps its length";
    EXPECT_EQ(DropChoicesNotePitches(plain->rhythm_map), sounding)
        << "the mapper re-times what the phrase played";
    ASSERT_NE(plain->definition.rhythm_generator, nullptr);
    ASSERT_NE(plain->definition.rhythm_generator->note_list, nullptr);
    EXPECT_EQ(DropChoicesStarts(*plain->definition.rhythm_generator->note_list),
              (std::vector<int32_t>{0, 128, 384}));
    EXPECT_EQ(v->last_undo_label, "Phrase generator rhythm replaced");
}

// Without the "Rhythm Mapper" generator (no phrase library, or one without it) the mapper choice changes no
// phrase: the user is told, no undo step is kept and the layer stays for another choice.
TEST_F(SongViewPhraseDropChoices, AMapperChoiceWithoutTheRhythmMapperSaysSoAndChangesNothing)
{
    const PhraseDef hits = DropChoicesDefinition("Hits", 0x1, 512, {{0, 60}, {128, 60}, {384, 60}});
    PhraseInstance* plain = AddPhrase(instrument, 0, 1024);
    const std::vector<int> sounding = DropChoicesNotePitches(plain->definition.notes);
    const char* reason = "The phrase library has no 'Rhythm Mapper' generator: no phrase was changed.";
    // The same refusal is checked for both causes. A failed assertion in here ends only this
    // lambda, not the test around it, and the trace label tells which cause it was.
    auto refused = [&](const char* label)
    {
        SCOPED_TRACE(label);
        const int32_t steps = v->recorded_undo_steps;
        v->last_drop_error = "";
        DropOn(plain, &hits);
        ASSERT_TRUE(Click(drop_choices_action::kConvertToRhythmMapper));
        EXPECT_NE(ChoicesLayer(), nullptr) << "the layer stays";
        EXPECT_STREQ(v->last_drop_error.String(), reason);
        EXPECT_FALSE(plain->definition.IsGenerated());
        EXPECT_EQ(DropChoicesNotePitches(plain->definition.notes), sounding);
        EXPECT_EQ(v->recorded_undo_steps, steps);
        // The refused choice leaves the layer open, so it is closed by hand before the next drop.
        window->CloseLayer(v->fPhraseDropChoices.phrase_drop_layer, true, true);
    };
    // The program's library is not ours to take the generator from.
    if (GetPhraseDB() != nullptr) GTEST_SKIP() << "this process has a phrase library already";
    // Has to run before the library below is created, because from then on the process has one.
    refused("no phrase library");
    PhraseDB library(nullptr);
    // Confirms that the new library is the one the program will ask. Without this, removing the
    // generator from it would prove nothing.
    ASSERT_EQ(GetPhraseDB(), &library);
    DatabaseRecord* mapper = library.FindRecord("Rhythm Mapper", PhraseDB::kGeneratorGroup);
    ASSERT_NE(mapper, nullptr);
    library.RemoveRecord(mapper);
    refused("a library without it");
}

TEST_F(SongViewPhraseDropChoices, ClosingTheLayerOrLosingTheTargetChangesNothing)
{
    PhraseInstance* target = AddPhrase(instrument, 0, 1024);
    // Differs from the target in both name and length, so a replacement made by mistake would show
    // in the checks that follow.
    const PhraseDef riff = DropChoicesDefinition("Riff", 0, 2048, {{0, 60}});
    const int32_t steps = v->recorded_undo_steps;
    DropOn(target, &riff);
    ASSERT_NE(ChoicesLayer(), nullptr);
    window->CloseTopLayer();
    EXPECT_EQ(ChoicesLayer(), nullptr);
    EXPECT_STREQ(target->definition.name.String(), "Phrase");
    EXPECT_EQ(target->GetLength(), 1024);

    // The phrase deleted while the choices are open: the choice finds nothing to change.
    DropOn(target, &riff);
    ASSERT_NE(ChoicesLayer(), nullptr);
    instrument->DeletePhrasesInRange(0, SongView::kWholeSongEnd, true);
    v->UpdateLayout(false);
    // From here on the checks go through the track and the undo count. The deleted phrase is not
    // read again.
    EXPECT_FALSE(Choose(drop_choices_action::kReplaceKeepLength));
    EXPECT_EQ(instrument->phrases.CountItems(), 0);
    EXPECT_EQ(v->recorded_undo_steps, steps);
}

TEST_F(SongViewPhraseDropChoices, AChoiceWhileTheSongIsBusyChangesNothingAndSaysSo)
{
    PhraseInstance* target = AddPhrase(instrument, 0, 1024);
    const PhraseDef riff = DropChoicesDefinition("Riff", 0, 2048, {{0, 60}});
    DropOn(target, &riff);
    ASSERT_NE(ChoicesLayer(), nullptr);
    // The lock is taken only after the layer is open, so it is the choice that meets a busy song
    // and not the drop. Another thread holds it, as it would while the song is in use elsewhere.
    HeldOnAnotherThread busy(song.trackLock);
    const int32_t steps = v->recorded_undo_steps;
    // The link is there and is clicked, so false here comes from the layer still being open after
    // the full wait.
    EXPECT_FALSE(Choose(drop_choices_action::kReplaceKeepLength)) << "the layer stays for another try";
    busy.Release();
    EXPECT_STREQ(target->definition.name.String(), "Phrase");
    EXPECT_EQ(v->recorded_undo_steps, steps);
    EXPECT_STREQ(v->last_drop_error.String(), "The song is busy: nothing was changed.");
    // No second drop is made: the layer that stayed open must still work once the song is free.
    EXPECT_TRUE(Choose(drop_choices_action::kReplaceKeepLength));
    EXPECT_STREQ(target->definition.name.String(), "Riff");
}

namespace
{
// The drop choices with the composition dragged out as a MIDI file, which an outside reader checks.
class SongViewPhraseDropChoicesExport : public SongViewPhraseDropChoices
{
public:
    void SetUp() override
    {
        // The directory must exist and the variable must point to it before the base set-up runs,
        // so that whatever reads the variable from then on sees the test's own directory.
        std::filesystem::create_directories(runtime);
        runtimeVariable = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime.string());
        SongViewPhraseDropChoices::SetUp();
    }
    void TearDown() override
    {
        // The editor would delete the song it was given, which is the fixture's.
        editor.SetSong(nullptr);
        SongViewPhraseDropChoices::TearDown();
        // Undone in the reverse order of SetUp: the variable keeps its test value until the base
        // fixture has finished.
        runtimeVariable.reset();
    }
    // The notes (start, length, pitch) of the selected track as the composition drag writes it, in file
    // ticks (96 a quarter); empty when nothing was written.
    std::vector<std::string> ExportedNotes()
    {
        editor.SetSong(&song);
        editor.Preferences().drag_midi_what = 2;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime))
            if (entry.path().extension() == ".mid") std::filesystem::remove(entry.path());
        DragCompositionAsMIDI(editor, window, PRect(100, 10, 132, 30), nullptr);
        std::vector<std::string> notes;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime))
            if (entry.path().extension() == ".mid")
                for (const std::string& line : mido_support::Dump(entry.path().string(), scratch.Path()))
                    if (line.rfind("note ", 0) == 0)
                    {
                        // "note start length pitch velocity channel": the velocity and channel are not ours.
                        std::istringstream fields(line.substr(5));
                        // A line beginning "note 96 48 62" is kept as "96 48 62". Starts, lengths
                        // and pitches stay text, so the expected values are written as strings
                        // too.
                        std::string start, length, pitch;
                        fields >> start >> length >> pitch;
                        notes.push_back(start + " " + length + " " + pitch);
                    }
        return notes;
    }

    // Lies inside the fixture's scratch directory, so the search for exported files sees only what
    // this test wrote.
    std::filesystem::path runtime = std::filesystem::path(scratch.Path()) / "run";
    // Held by pointer because its lifetime is narrower than the fixture's: it begins once the
    // directory exists and ends in TearDown.
    std::unique_ptr<ScopedEnv> runtimeVariable;
};
} // namespace

TEST_F(SongViewPhraseDropChoicesExport, AChoiceClickedInTheWindowIsWhatTheTrackPlays)
{
    REQUIRE_MIDO_FOR_EXPORT();
    instrument->selected = 1;
    PhraseInstance* target = AddPhrase(instrument, 0, 1024, "Old");
    // The song counts 256 ticks a quarter and the file 96. Stretched from 2048 to 1024, the last
    // note moves from 1536 to 768, which is 288 in the file, and its length goes from 256 to 128,
    // which is 48.
    const PhraseDef longer =
        DropChoicesDefinition("Long", 0, 2048, {{0, 60}, {512, 62}, {1024, 64}, {1536, 65}});
    DropOn(target, &longer);
    ASSERT_NE(ChoicesLayer(), nullptr);
    // Running a frame lays out the new layer, so the link's frame read below can be used as a
    // place to press.
    window->RunFrame();
    auto* link = dynamic_cast<UIURLString*>(ChoicesLayer()->FindIf(
        [](UIElement* e)
        {
            return e->GetName() != nullptr &&
                   std::strcmp(e->GetName(), "[b]Replace and Stretch to Fit Original Size[/b]") == 0;
        }));
    ASSERT_NE(link, nullptr);
    const PRect frame = link->GetFrame();
    // Presses the middle of the link through the window, so hit testing is covered as well, which
    // Click skips by calling the handler itself. That is also why the wait for closing is written
    // out here.
    Press((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    for (int i = 0; i < 400 && window->HasLayer(v->fPhraseDropChoices.phrase_drop_layer); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        platform.RunMainThreadJobs();
    }
    EXPECT_FALSE(window->HasLayer(v->fPhraseDropChoices.phrase_drop_layer));
    EXPECT_EQ(v->last_undo_label, "Phrase replaced by 'Long' in track 'Piano'");
    // Four notes stretched into the old bar: an eighth note each, a quarter apart.
    EXPECT_EQ(ExportedNotes(), (std::vector<std::string>{"0 48 60", "96 48 62", "192 48 64", "288 48 65"}));
}

TEST_F(SongViewPhraseDropChoices, TheChoicesForTheSelectionLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    // Set before the layer is built and drawn, since the stored picture holds for one theme only.
    ThemeScope theme{"Dark V5"};
    PhraseInstance* target = AddGeneratedPhrase(instrument, 0);
    target->selected = 1;
    v->UpdateLayout(false);
    // A rhythm together with its phrase, dropped on a generated phrase, brings up all nine
    // choices; the selected target adds the header.
    const PhraseDef hits = DropChoicesDefinition("Hits", 0x1, 1024, {{0, 60}, {512, 60}});
    const PhraseDef whole = DropChoicesDefinition("Whole", 0, 1024, {{0, 60}, {512, 64}});
    // Every choice there is, under the selection's header line.
    DropOn(target, &hits, &whole, true);
    ASSERT_NE(ChoicesLayer(), nullptr);
    ASSERT_TRUE(window->LockWindow());
    window->RecalculateLayout2(true);
    window->UnlockWindow();
    window->RunFrame();
    // Stays empty when the layer cannot be found. An assertion between locking and unlocking would
    // leave the test with the window still locked, so the failure is carried out in this value and
    // asserted after the unlock.
    std::optional<PDrawSurface> picture;
    ASSERT_TRUE(window->LockWindow());
    UIWindowBase::layer_info* layer = window->FindLayer(v->fPhraseDropChoices.phrase_drop_layer);
    if (layer != nullptr)
    {
        // The layer alone is drawn, on a surface of the window's size, so the song view behind it
        // does not enter the picture. The surface is moved out and compared once the lock has been
        // released.
        PDrawSurface surface = WindowCanvas(static_cast<int>(kWidth), static_cast<int>(kHeight));
        DrawElementTree(&surface, layer->element, surface.Bounds());
        picture = std::move(surface);
    }
    window->UnlockWindow();
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(MatchesGolden(*picture, "songview_phrase_drop_choices"));
}
