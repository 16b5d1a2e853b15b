// The editor's chord requests against our local chat test server: what goes out, what the replies do to the
// song, the progressions and the buttons, and that the window thread keeps working while a request waits.
#include "tests/editor/EditorAIRequestsFixture.h"

#include "ai/AIServiceClient.h"
#include "editor/AIProgressionTarget.h"
#include "theory/Scale.h"

#include <atomic>
#include <memory>

namespace
{

// Both ends are included: SlotsOf(line, 1, 3) on the line C F G Am E gives F, G and Am. The
// indexes are not checked, and a from above to gives an empty list. The list holds pointers to the
// line's own children, so it has to be built after the song it belongs to is in place.
TList<SongFragment*> SlotsOf(SongFragment* line, int from, int to)
{
    TList<SongFragment*> slots;
    for (int i = from; i <= to; ++i)
        slots.AddItem(line->ChildAt(i));
    return slots;
}

} // namespace

// Goes through the posted command, which takes its slots from ChordsToReplace(). A reply with
// fewer chords than slots is accepted and the slots left over keep their chords: D and E for F, G
// and Am give C D E Am E.
TEST_F(EditorAIRequestsTest, ReplacementRepliesChangeTheChosenSlots)
{
    const struct
    {
        const char* label;
        int from, to;
        const char* reply;
        // The punctuation shows where the context ends: in the first-chord case the full stop
        // after G means that one neighbour follows the marked chords, in the last-chord case the
        // full stop after (E) that none does.
        const char* prompted; // the chords the prompt names, the ones to replace in parentheses
        std::vector<std::string> after;
    } cases[] = {
        {"three between two", 1, 3, "[Dm] [Em] [B]", "C, (F), (G), (Am), E", {"C", "Dm", "Em", "B", "E"}},
        {"one bracket with commas", 1, 3, "[Dm, Em, B]", "C, (F), (G), (Am), E", {"C", "Dm", "Em", "B", "E"}},
        {"two for three", 1, 3, "[D] [E]", "C, (F), (G), (Am), E", {"C", "D", "E", "Am", "E"}},
        {"first chord of the song",
         0,
         1,
         "[Dm] [Em]",
         "chords in my composition: (C), (F), G.",
         {"Dm", "Em", "G", "Am", "E"}},
        {"last chord of the song", 3, 4, "[F] [G]", "G, (Am), (E). Suggest", {"C", "F", "G", "F", "G"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A fresh song for each case, because the case before has changed the chords.
        OnWindow([&] { editor->ReplaceSong(MakeSong(), false, nullptr); });
        Reply(c.reply);
        // The prompts pile up over the cases, so each case counts from here and expects exactly
        // one more.
        const size_t asked = Prompts().size();
        OnWindow(
            [&]
            {
                // The message carries no slots, so the list has to be filled before it is posted,
                // and from the song that was put in just above.
                editor->AI().ChordsToReplace() = SlotsOf(Line(), c.from, c.to);
                PMessage message(ai_command::kReplaceChords);
                window->PostMessage(&message);
            });
        WaitForRequest();
        const std::vector<std::string> prompts = Prompts();
        ASSERT_EQ(prompts.size(), asked + 1);
        EXPECT_NE(prompts.back().find(c.prompted), std::string::npos) << prompts.back();
        EXPECT_EQ(Chords(), c.after);
        EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "Chords replaced by AI");
    }
}

// Hostile replies to "Suggest chords": each shows why it was not used, and the composition and its history
// stay as they were.
TEST_F(EditorAIRequestsTest, HostileReplacementRepliesChangeNothingAndSayWhy)
{
    // Each item is a valid chord, so the reply can only be refused for its number. The slots 1 to
    // 3 make the "3 chord slots" of the expected message.
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += "[Dm] ";
    const struct
    {
        const char* label;
        nlohmann::json reply; // a text is the reply's content
        // In the markup case a zero-width space (bytes E2 80 8B) stands between the bracket and
        // the b, so the quoted name does not read as a bold tag in the bubble. The literal is
        // split there because b is a hex digit and would otherwise be taken into the \x8B escape.
        const char* shown;
    } cases[] = {
        {"unknown chord names", "[Dm] [Blorp] [Q#9]", "not chords ('Blorp', 'Q#9')"},
        {"10,000 chords", many, "held 10000 chords for 3 chord slots"},
        {"no chords", "I would keep these chords.", "held no chords"},
        {"markup", "[Dm] [[b]X[/b]] [G]",
         "not chords ('[\xE2\x80\x8B"
         "b"},
        // Refused with the reply as a whole, which is no UTF-8 text.
        {"ill-formed UTF-8 in a chord", chat_test::IllFormedReply(chat_test::ChatReply("[Dm] [EBADm] [G]")),
         kAIReplyNotTextText},
    };
    const std::vector<std::string> before = {"C", "F", "G", "Am", "E"};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        OnWindow([&] { editor->ReplaceSong(MakeSong(), false, nullptr); });
        // Plain text is sent as the content of an ordinary chat reply; an object, here the
        // ill-formed one, is given to the server as its whole answer.
        if (c.reply.is_string())
            Reply(c.reply.get<std::string>());
        else
            server.SetReply("completions", c.reply);
        size_t steps = 0;
        OnWindow(
            [&]
            {
                // Counted after ReplaceSong and in the same call that posts the command, so that
                // only a step recorded by the reply can make a difference.
                steps = CompositionHistory::Get().Entries().size();
                editor->AI().ChordsToReplace() = SlotsOf(Line(), 1, 3);
                PMessage message(ai_command::kReplaceChords);
                window->PostMessage(&message);
            });
        WaitForRequest();
        EXPECT_TRUE(ShowsTextContaining(c.shown)) << ::testing::PrintToString(ShownTexts());
        // Several of the replies begin with a valid Dm. Applying a reply item by item until the
        // first bad name would leave Dm in place of F here.
        EXPECT_EQ(Chords(), before);
        size_t after = 0;
        OnWindow([&] { after = CompositionHistory::Get().Entries().size(); });
        EXPECT_EQ(after, steps) << "a refused reply recorded a step";
    }
}

// Covers the whole life of a waiting request: its button is disabled and a bubble is open, a
// second request is turned away, and the cancel command puts everything back without touching the
// chords.
TEST_F(EditorAIRequestsTest, ButtonWaitsWhileTheServerIsSlowAndCancelEndsIt)
{
    for (const char* mode : {"never", "stall"})
    {
        SCOPED_TRACE(mode);
        // The body is a usable answer for two slots: if it were applied in spite of the cancel, F
        // and G would turn into Dm and Em and the chord check at the end would fail.
        server.SetReply("completions", {{"mode", mode}, {"body", chat_test::ChatReply("[Dm] [Em]").dump()}});
        UIButton* button = PlaceButton();
        OnWindow(
            [&]
            {
                // This list ends with the lambda while the request goes on, so the request cannot
                // rely on a reference to it.
                TList<SongFragment*> slots = SlotsOf(Line(), 1, 2);
                editor->AI().AISuggestChordReplacement(button, slots);
            });

        // The request hangs on the server; the window thread goes on handling messages all the while.
        for (int round = 0; round < 20; ++round)
            OnWindow([] {});
        // Both flags start at the opposite of what is expected, so the checks cannot pass on their
        // initial values.
        bool running = false;
        bool enabled = true;
        OnWindow(
            [&]
            {
                running = editor->AI().IsAIRequestRunning();
                enabled = button->IsEnabled();
            });
        EXPECT_TRUE(running);
        EXPECT_FALSE(enabled);
        EXPECT_NE(editor->AI().CurrentAIBubble(), 0u);
        EXPECT_TRUE(Shows(kAIWaitingText));

        // A second request meanwhile is refused: the client serves one at a time.
        UIButton* other = PlaceButton();
        auto target = std::make_shared<AIProgressionTarget>();
        bool otherEnabled = false;
        OnWindow(
            [&]
            {
                editor->AI().AISuggestChords(other, target);
                // Read right after the refused call. No reply will come for this button, so
                // nothing would enable it again if the refusal left it disabled.
                otherEnabled = other->IsEnabled();
            });
        EXPECT_TRUE(otherEnabled);
        EXPECT_TRUE(ShowsTextContaining("wait for the reply to the previous AI request"));

        // The cancel is a command handled by the window, so it also depends on the window thread
        // not being blocked by the waiting request.
        PMessage cancel(ai_command::kCancel);
        window->PostMessage(&cancel);
        WaitForRequest();
        OnWindow([&] { enabled = button->IsEnabled(); });
        EXPECT_TRUE(enabled);
        // An id of 0 means that no AI bubble is open.
        EXPECT_EQ(editor->AI().CurrentAIBubble(), 0u);
        EXPECT_FALSE(Shows(kAIWaitingText));
        EXPECT_EQ(Chords(), (std::vector<std::string>{"C", "F", "G", "Am", "E"}));
        EXPECT_FALSE(ShowsTextContaining("cancelled")) << "a cancelled request shows no failure";
    }
}

TEST_F(EditorAIRequestsTest, FailedRepliesShowTheirErrorAndChangeNothing)
{
    const struct
    {
        const char* label;
        nlohmann::json reply;
        // The first case shows the message found in the JSON error body. The HTML page has no such
        // message to take, so the general text about an empty reply is expected instead.
        const char* shown;
    } cases[] = {
        {"service error",
         {{"status", 401}, {"body", R"({"error":{"message":"Invalid key given"}})"}},
         "Invalid key given"},
        {"HTML error page",
         {{"status", 500}, {"type", "text/html"}, {"body", "<html>oops</html>"}},
         "empty reply"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        server.SetReply("completions", c.reply);
        UIButton* button = PlaceButton();
        auto target = std::make_shared<AIProgressionTarget>();
        // A key set beforehand makes it visible if a failed request resets or overwrites the
        // target.
        target->scale.SetFromText("D Dorian");
        OnWindow([&] { editor->AI().AISuggestChords(button, target); });
        WaitForRequest();
        EXPECT_TRUE(ShowsTextContaining(c.shown));
        EXPECT_EQ(target->progression.CountChords(), 0);
        EXPECT_EQ(target->scale.GetName(), "D Dorian");
        bool enabled = false;
        OnWindow([&] { enabled = button->IsEnabled(); });
        EXPECT_TRUE(enabled);
        EXPECT_EQ(Chords(), (std::vector<std::string>{"C", "F", "G", "Am", "E"}));
    }
}

// With the scale setting off, "[A minor] [Am F G]" gives the key A Minor and three chords. With it
// on, "[Dm] [Em F G]" gives four chords and the key comes from AISuggestionScale(). Names inside
// one bracket may be separated by spaces alone.
TEST_F(EditorAIRequestsTest, InspectorProgressionTakesItsKeyFromTheReplyOrTheChosenScale)
{
    editor->AI().AISuggestionScale().SetFromText("D Dorian");
    const struct
    {
        const char* label;
        int8_t useScale;
        const char* reply;
        const char* scale;
        int chords;
        bool keyPrompted;
    } cases[] = {
        {"stick to scale off: the first item names the key", 0, "[A minor] [Am F G]", "A Minor", 3, false},
        {"stick to scale on: every item is a chord", 1, "[Dm] [Em F G]", "D Dorian", 4, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        editor->Preferences().ai_use_scale = c.useScale;
        Reply(c.reply);
        UIButton* button = PlaceButton();
        auto target = std::make_shared<AIProgressionTarget>();
        // Two chords to begin with: if the reply were appended, the counts would be 5 and 6
        // instead of 3 and 4.
        const ChordProgression start(PString("C G"));
        target->progression.CopyFrom(&start, false);
        // The callback holds a reference to this counter, so the request has to be over before the
        // case's scope ends; WaitForRequest sees to that.
        int shown = 0;
        OnWindow([&] { editor->AI().AISuggestChords(button, target, [&] { ++shown; }); });
        WaitForRequest();
        EXPECT_EQ(target->scale.GetName(), c.scale);
        EXPECT_EQ(target->progression.CountChords(), c.chords) << "the old chords went first";
        EXPECT_EQ(shown, 1);
        // Checks both directions: the chosen key must be in the prompt when the setting is on and
        // must be missing when it is off.
        EXPECT_EQ(Prompts().back().find("D Dorian") != std::string::npos, c.keyPrompted);
    }
}

// Hostile replies to the master track inspector's progression request: each shows why it was not used, and
// the inspector keeps the progression and key it showed; the composition and its history stay as they were.
TEST_F(EditorAIRequestsTest, HostileInspectorProgressionsChangeNothingAndSayWhy)
{
    // The key comes first because this case runs with the scale setting off, where the first item
    // is read as the key. It is not counted as a chord, so the message says 10000 and not 10001.
    std::string many = "[A minor] [";
    for (int i = 0; i < 10000; ++i)
        many += "Dm ";
    many += "]";
    const struct
    {
        const char* label;
        nlohmann::json reply; // a text is the reply's content
        const char* shown;
        // Cases that leave this out run with the setting off; only the misplaced key needs it on.
        int8_t useScale = 0;
    } cases[] = {
        {"a name that is no chord", "[A minor] [Am] [Blorp] [G]", "not chords ('Blorp')"},
        {"markup", "[A minor] [Am] [[b]X[/b]]",
         "not chords ('[\xE2\x80\x8B"
         "b"},
        {"no chords", "Any chords will do.", "held no chords"},
        {"10,000 chords", many, "held 10000 chords, more than the 256"},
        // Told to stick to the scale, the AI named a key anyway: it is no chord.
        {"a key where chords belong", "[A minor] [Am F G]", "not chords ('A minor')", 1},
        {"ill-formed UTF-8 in a chord", chat_test::IllFormedReply(chat_test::ChatReply("[A minor] [EBADm]")),
         kAIReplyNotTextText},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        editor->Preferences().ai_use_scale = c.useScale;
        if (c.reply.is_string())
            Reply(c.reply.get<std::string>());
        else
            server.SetReply("completions", c.reply);
        UIButton* button = PlaceButton();
        auto target = std::make_shared<AIProgressionTarget>();
        const ChordProgression start(PString("C G"));
        target->progression.CopyFrom(&start, false);
        // Most replies name A minor, so a key taken over before the chords were checked would show
        // up as a change from D Dorian.
        target->scale.SetFromText("D Dorian");
        int shown = 0;
        size_t steps = 0;
        OnWindow(
            [&]
            {
                steps = CompositionHistory::Get().Entries().size();
                editor->AI().AISuggestChords(button, target, [&] { ++shown; });
            });
        WaitForRequest();
        EXPECT_TRUE(ShowsTextContaining(c.shown)) << ::testing::PrintToString(ShownTexts());
        EXPECT_TRUE(target->progression.IsEqual(start)) << "the progression shown before was lost";
        EXPECT_EQ(target->scale.GetName(), "D Dorian");
        // The inspector's callback comes only for a reply that was used. The palette's callback
        // differs: it is also called after a refusal.
        EXPECT_EQ(shown, 0) << "a refused reply was shown";
        bool enabled = false;
        size_t after = 0;
        OnWindow(
            [&]
            {
                enabled = button->IsEnabled();
                after = CompositionHistory::Get().Entries().size();
            });
        EXPECT_TRUE(enabled);
        EXPECT_EQ(after, steps) << "a refused reply recorded a step";
        EXPECT_EQ(Chords(), (std::vector<std::string>{"C", "F", "G", "Am", "E"}));
    }
}

TEST_F(EditorAIRequestsTest, PaletteProgressionAppendsAndExplains)
{
    // The editor's own genre is set only to show that it stays out of the prompt: the palette
    // passes "Bossa" itself.
    editor->Preferences().ai_genre = "Jazz";
    // The palette reads every bracketed item as a chord, the first one too. The text outside the
    // brackets becomes the explanation, with the line break and the leading spaces removed.
    Reply("[Dm7] [G7] [Cmaj7]\n  A classic turnaround.");
    auto target = std::make_shared<AIProgressionTarget>();
    const ChordProgression start(PString("C"));
    // This chord stays in front of the reply's three, which makes the four checked below.
    target->progression.CopyFrom(&start, false);
    target->scale.SetFromText("C Major");
    std::atomic<int> done{0};
    OnWindow([&] { editor->AI().AISuggestChords(target, "Bossa", nullptr, nullptr, true, [&] { ++done; }); });
    WaitForRequest();
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(target->progression.CountChords(), 4) << "the palette empties its progression itself";
    EXPECT_EQ(target->explanation, "A classic turnaround.");
    const std::string prompt = Prompts().back();
    EXPECT_NE(prompt.find("Bossa"), std::string::npos) << "the palette's own conditions, not the editor's";
    EXPECT_EQ(prompt.find("Jazz"), std::string::npos);
    EXPECT_NE(prompt.find("C Major"), std::string::npos);
}

// A palette reply of more chords than a progression keeps is refused: the palette keeps what it held.
TEST_F(EditorAIRequestsTest, PaletteProgressionOfTooManyChordsIsRefused)
{
    // No key item here, unlike in the inspector's long reply, since the palette's reply holds
    // chords only.
    std::string many = "[";
    for (int i = 0; i < 10000; ++i)
        many += "Dm ";
    Reply(many + "]");
    auto target = std::make_shared<AIProgressionTarget>();
    const ChordProgression start(PString("C"));
    target->progression.CopyFrom(&start, false);
    target->scale.SetFromText("C Major");
    std::atomic<int> done{0};
    OnWindow([&]
             { editor->AI().AISuggestChords(target, nullptr, nullptr, nullptr, false, [&] { ++done; }); });
    WaitForRequest();
    // The callback comes for a refused reply as well, so the palette learns that its request has
    // ended.
    EXPECT_EQ(done.load(), 1);
    // Also rules out a partial result, such as appending chords until the limit is reached.
    EXPECT_TRUE(target->progression.IsEqual(start));
    EXPECT_TRUE(ShowsTextContaining("held 10000 chords, more than the 256"))
        << ::testing::PrintToString(ShownTexts());
}

// The inspector that asked closes before the reply arrives (its target gone from its side): the reply fills
// the request's own share, and nothing that was freed is written. The command hands its share over the same
// way.
TEST_F(EditorAIRequestsTest, AProgressionReplyOutlivesThePanelThatAskedForIt)
{
    Reply("[Am] [F] [C] [G]");
    UIButton* button = PlaceButton();
    // A weak pointer sees whether the target still exists without keeping it alive itself.
    std::weak_ptr<AIProgressionTarget> watch;
    OnWindow(
        [&]
        {
            auto target = std::make_shared<AIProgressionTarget>();
            watch = target;
            // Moved in, so that the lambda keeps no share and the request alone decides how long
            // the target lives.
            editor->AI().AISuggestChords(button, std::move(target));
        });
    WaitForRequest();
    EXPECT_TRUE(watch.expired()) << "the request let go of its share once the reply was handled";

    Reply("[Dm] [G]");
    // This time the test keeps a share of its own, so that it can read the progression after the
    // request has let go.
    auto kept = std::make_shared<AIProgressionTarget>();
    PMessage command(ai_command::kSuggestProgression);
    command.AddPointer("source", PlaceButton());
    // The message can carry only a raw pointer, so the share travels as a shared_ptr on the heap,
    // and the command's handler has to take it over and delete it. If that object leaked, the use
    // count at the end would stay above 1.
    command.AddPointer("target", new std::shared_ptr<AIProgressionTarget>(kept));
    window->PostMessage(&command);
    OnWindow([] {}); // the command has started its request
    WaitForRequest();
    EXPECT_GT(kept->progression.CountChords(), 0);
    EXPECT_EQ(kept.use_count(), 1) << "the message's share was taken over and let go";
}

TEST_F(EditorAIRequestsTest, ReplacementExplanationOpensABubbleOverTheFirstSlot)
{
    editor->Preferences().ai_explain_chords = 1;
    // The extra text has a switch of its own. Both are set, so the prompt must hold this text as
    // well as the request for an explanation.
    editor->Preferences().ai_chords_allow_additional_input = 1;
    editor->Preferences().ai_chords_additional_input = "Suggest less common chords.";
    int relayouts = 0;
    ai_view_hooks hooks;
    hooks.relayout = [&] { ++relayouts; };
    // Gives the same rectangle for any slot and returns true, so the bubble has a place to open
    // without a chord line being laid out.
    hooks.slotRect = [](SongFragment*, PRect* rect)
    {
        *rect = PRect(50, 80, 90, 100);
        return true;
    };
    OnWindow([&] { editor->AI().SetAIViewHooks(hooks); });
    Reply("[Dm] [Em]\nThe ii and iii soften the line.");
    UIButton* button = PlaceButton();
    OnWindow(
        [&]
        {
            editor->AI().ChordsToReplace() = SlotsOf(Line(), 1, 2);
            editor->AI().AISuggestChordReplacement(button, editor->AI().ChordsToReplace());
        });
    WaitForRequest();
    // One new layout for the whole reply, although two slots changed.
    EXPECT_EQ(relayouts, 1);
    // The explanation has its own bubble id, apart from the waiting bubble, which has to be gone
    // by now.
    EXPECT_NE(editor->AI().AIReplacementBubble(), 0u);
    EXPECT_TRUE(ShowsTextContaining("The ii and iii soften the line."));
    EXPECT_FALSE(Shows(kAIWaitingText)) << "the waiting bubble closed";
    const std::string prompt = Prompts().back();
    EXPECT_NE(prompt.find("Suggest less common chords."), std::string::npos);
    EXPECT_NE(prompt.find("Explain your choice"), std::string::npos);
    // The relayout hook refers to a local counter of this test, so the hooks must be taken out
    // before the test returns.
    OnWindow([&] { editor->AI().SetAIViewHooks({}); });
}

TEST_F(EditorAIRequestsTest, EmptySelectionAsksNothing)
{
    UIButton* button = PlaceButton();
    TList<SongFragment*> none;
    bool enabled = false;
    OnWindow(
        [&]
        {
            // The state is read straight after the call and nothing is waited for, because an
            // empty list must return before the button is disabled or a bubble opened.
            editor->AI().AISuggestChordReplacement(button, none);
            enabled = button->IsEnabled();
        });
    EXPECT_TRUE(enabled);
    EXPECT_EQ(editor->AI().CurrentAIBubble(), 0u);
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(EditorAIRequestsTest, ReplyForASlotDeletedMeanwhileIsDropped)
{
    // The server holds its reply back, so the request is still open when its song is replaced, and
    // the cancel is what ends it.
    server.SetReply("completions", {{"mode", "never"}});
    OnWindow(
        [&]
        {
            editor->AI().ChordsToReplace() = SlotsOf(Line(), 1, 1);
            // A request may run without a button: null means there is none to disable or enable
            // again.
            editor->AI().AISuggestChordReplacement(nullptr, editor->AI().ChordsToReplace());
        });
    // While the request waits, the user opens another composition: the old slots are gone with their song.
    OnWindow([&] { editor->ReplaceSong(MakeSong(), false, nullptr); });
    OnWindow([&] { editor->AI().CancelAIRequest(); });
    WaitForRequest();
    // These are the chords of the new song, which MakeSong builds with the same five. The slot
    // kept from the first song must not be used any more.
    EXPECT_EQ(Chords(), (std::vector<std::string>{"C", "F", "G", "Am", "E"}));
}

TEST_F(EditorAIRequestsTest, ButtonsFollowTheServiceSetting)
{
    UIButton* rules = PlaceButton();
    UIButton* palette = PlaceButton();
    UIButton* phrase = PlaceButton();
    OnWindow(
        [&]
        {
            editor->AI().SetAIButton(AIButtonRole::RulesEditor, rules);
            editor->AI().SetAIButton(AIButtonRole::ChordPalette, palette);
            editor->AI().SetAIButton(AIButtonRole::PhraseEditor, phrase);
        });
    const struct
    {
        // A value of -1 hides the buttons, 0 shows them disabled, and the positive values 1 and 10
        // show them enabled. The second -1 comes after visible states, so a hide that was not
        // undone in between would give a hide count of 2.
        int32_t value;
        bool hidden, enabled;
    } cases[] = {
        {-1, true, false}, {0, false, false}, {1, false, true}, {-1, true, false}, {10, false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        editor->Preferences().enable_ai_functions = c.value;
        PMessage update(ai_command::kUpdateButtons);
        window->PostMessage(&update);
        // The update is only queued by PostMessage; the buttons may be checked once it has been
        // handled.
        Drain();
        OnWindow(
            [&]
            {
                for (UIButton* button : {rules, palette})
                {
                    EXPECT_EQ(button->IsHidden(), c.hidden);
                    EXPECT_EQ(button->HideCount(), c.hidden ? 1 : 0) << "hidden once, however often asked";
                    EXPECT_EQ(button->IsEnabled(), c.enabled);
                    EXPECT_TRUE(button->HasFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN));
                }
                EXPECT_TRUE(phrase->HasFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN));
                EXPECT_FALSE(phrase->IsHidden()) << "the phrase editor's button only gets the flag";
            });
    }
    OnWindow(
        [&]
        {
            // The editor keeps the registered buttons by role. Clearing the roles stops later
            // updates from reaching buttons that belong to this test.
            editor->AI().SetAIButton(AIButtonRole::RulesEditor, nullptr);
            editor->AI().SetAIButton(AIButtonRole::ChordPalette, nullptr);
            editor->AI().SetAIButton(AIButtonRole::PhraseEditor, nullptr);
        });

    // After a request its button is enabled again only while the service is not switched off.
    for (const int32_t value : {0, 10})
    {
        SCOPED_TRACE(value);
        editor->Preferences().enable_ai_functions = value;
        Reply("[Dm]");
        UIButton* button = PlaceButton();
        auto target = std::make_shared<AIProgressionTarget>();
        OnWindow([&] { editor->AI().AISuggestChords(button, target); });
        WaitForRequest();
        // Starts at the opposite of the expected result, true for 0 and false for 10, so the check
        // depends on the value read from the button.
        bool enabled = !value;
        OnWindow([&] { enabled = button->IsEnabled(); });
        EXPECT_EQ(enabled, value != 0);
    }
}
