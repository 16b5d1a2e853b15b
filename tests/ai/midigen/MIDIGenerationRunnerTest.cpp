#include "ai/midigen/MIDIGenerationRunner.h"

#include "ai/midigen/MIDIGenModels.h"

#include <gtest/gtest.h>

#include <future>

#include "MIDIGenTestModels.h"

namespace
{

MIDIGenParameters TinyRequest()
{
    MIDIGenParameters p;
    static const std::string base = midigen_test::ModelPath("base.ort");
    static const std::string token = midigen_test::ModelPath("bias_note.ort");
    p.base_model_path = base.c_str();
    p.token_model_path = token.c_str();
    // Notes 127 beats apart that never end by themselves: only the length or a cancel stops them.
    p.length = 100000 * 256;
    p.ignore_prompt = 1;
    return p;
}

} // namespace

// The worker is held inside its first event until the cancel is in: the generation must stop at the next
// event, report the cancel and leave the runner free for the next request.
TEST(MIDIGenerationRunner, CancelStopsAtTheNextEvent)
{
    UnloadMIDIGenModels();
    MIDIGenerationRunner runner;
    std::promise<void> firstEvent, cancelled;
    std::shared_future<void> cancelledSeen = cancelled.get_future().share();
    std::promise<std::pair<std::string, int>> finished;
    MIDIGenParameters p = TinyRequest();
    bool first = true;
    p.progress = [&](const PString& text, float fraction)
    {
        if (first && fraction > 0.0f && text.View() == "Creating notes...")
        {
            first = false;
            firstEvent.set_value();
            cancelledSeen.wait();
        }
    };
    ASSERT_TRUE(runner.Start(std::move(p),
                             [&](MIDIGenParameters& done, TArray<TArray<AIMIDIEvent>>& lists)
                             {
                                 int events = 0;
                                 for (int i = 0; i < lists.CountItems(); ++i)
                                     events += lists.ItemAt(i)->CountItems();
                                 finished.set_value({done.error, events});
                             }));
    firstEvent.get_future().wait();
    EXPECT_TRUE(runner.IsBusy());
    EXPECT_FALSE(runner.Start(TinyRequest(), nullptr)) << "one generation at a time";
    runner.Cancel();
    cancelled.set_value();
    const auto [error, events] = finished.get_future().get();
    EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
    EXPECT_EQ(events, 1);

    for (int i = 0; i < 200 && runner.IsBusy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(runner.IsBusy());
    MIDIGenParameters again = TinyRequest();
    again.length = 2048 * 256;
    std::promise<std::string> second;
    ASSERT_TRUE(runner.Start(std::move(again), [&](MIDIGenParameters& done, TArray<TArray<AIMIDIEvent>>&)
                             { second.set_value(done.error); }));
    EXPECT_EQ(second.get_future().get(), "");
    UnloadMIDIGenModels();
}
