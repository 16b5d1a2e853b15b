// Who frees the local generator's models, and when: a generation holds them against an unload, the end stops
// and releases them before the process exits, and nothing frees them from a static destructor.
#include "ai/midigen/GenerateMIDI.h"
#include "ai/midigen/MIDIGenModels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <thread>
#include <unistd.h>

#include "MIDIGenTestModels.h"

namespace
{

using midigen_test::LoadTinyModels;

// This program's own end of the models, as the standalone's shutdown and the plug-in's module end do theirs:
// the program exits with nothing of ONNX Runtime's left.
class EndModelsAtProgramEnd : public testing::Environment
{
public:
    void TearDown() override { EndMIDIGenModels(); }
};
testing::Environment* const kEndModels = testing::AddGlobalTestEnvironment(new EndModelsAtProgramEnd);

// The strings stay: a request's paths borrow their text.
MIDIGenParameters TinyRequest(const char* tokenModel, int32_t length = 2000 * 256)
{
    static const std::string base = midigen_test::ModelPath("base.ort");
    static const std::string token = midigen_test::ModelPath("token.ort");
    static const std::string endless = midigen_test::ModelPath("bias_note.ort");
    MIDIGenParameters p;
    p.base_model_path = base.c_str();
    p.token_model_path = std::string(tokenModel) == "bias_note.ort" ? endless.c_str() : token.c_str();
    p.length = length;
    p.ignore_prompt = 1;
    return p;
}

// The threads of this process. ONNX Runtime runs the models here on the calling thread (one thread within an
// operator, the operators in sequence): any thread of its own is one that could outlive the release.
long ProcessThreadCount()
{
    std::error_code error;
    const std::filesystem::directory_iterator tasks("/proc/self/task", error);
    return error ? -1 : std::distance(tasks, std::filesystem::directory_iterator());
}

int CountEvents(const TArray<TArray<AIMIDIEvent>>& lists)
{
    int events = 0;
    for (int i = 0; i < lists.CountItems(); ++i)
        events += lists.ItemAt(i)->CountItems();
    return events;
}

// A generation on another thread, held inside its first event until Finish; then it runs on.
struct HeldGeneration
{
    HeldGeneration(const char* tokenModel, int32_t length) : request(TinyRequest(tokenModel, length))
    {
        std::shared_future<void> released = release.get_future().share();
        request.progress = [this, released](const PString& text, float fraction)
        {
            if (first && fraction > 0.0f && text.View() == "Creating notes...")
            {
                first = false;
                inFirstEvent.set_value();
                released.wait();
            }
        };
        std::future<void> reached = inFirstEvent.get_future();
        thread = std::thread([this] { events = CountEvents(GenerateMIDI(request)); });
        reached.wait();
    }
    void Finish()
    {
        release.set_value();
        thread.join();
    }

    MIDIGenParameters request;
    bool first = true;
    std::promise<void> inFirstEvent, release;
    std::thread thread;
    int events = 0;
};

} // namespace

// After the end nothing loads (a clear error, no crash), a generation reports why it made nothing, and only a
// reopening (a module started again) allows loads again. Loading and generating start no thread of ONNX
// Runtime's (its usage reporter once ran on one, still at work while the process exited), so that none is
// left at any end.
TEST(MIDIGenModelsLifetime, TheEndReleasesTheModelsAndRefusesLaterLoads)
{
    const long threads = ProcessThreadCount();
    ASSERT_GT(threads, 0);
    ASSERT_NE(LoadTinyModels(), nullptr);
    MIDIGenParameters first = TinyRequest("token.ort");
    EXPECT_GT(CountEvents(GenerateMIDI(first)), 0);
    EXPECT_EQ(ProcessThreadCount(), threads);
    EXPECT_EQ(LiveMIDIGenModels(), 1);
    EndMIDIGenModels();
    EXPECT_EQ(LoadedMIDIGenModels(), nullptr);
    EXPECT_EQ(LiveMIDIGenModels(), 0);
    EndMIDIGenModels();

    try
    {
        LoadTinyModels();
        ADD_FAILURE() << "a load after the end was accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), kMIDIGenModelsEnded);
    }
    MIDIGenParameters p = TinyRequest("token.ort");
    EXPECT_EQ(CountEvents(GenerateMIDI(p)), 0);
    EXPECT_EQ(p.error, kMIDIGenModelsEnded);
    EXPECT_EQ(LiveMIDIGenModels(), 0);

    ReopenMIDIGenModels();
    MIDIGenParameters again = TinyRequest("token.ort");
    EXPECT_GT(CountEvents(GenerateMIDI(again)), 0);
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(LiveMIDIGenModels(), 1);
    UnloadMIDIGenModels();
    EXPECT_EQ(LiveMIDIGenModels(), 0);
    EXPECT_EQ(ProcessThreadCount(), threads);
}

// The settings' unload button runs on the window thread while the Phrase Editor's generation runs on its
// worker: the run keeps the models to its end, and they are freed when it lets go.
TEST(MIDIGenModelsLifetime, AnUnloadDuringAGenerationFreesTheModelsWhenItEnds)
{
    UnloadMIDIGenModels();
    // Notes 127 beats apart: the run goes on for several events after the unload, whatever its seed.
    HeldGeneration run("bias_note.ort", 2048 * 256);
    ASSERT_NE(LoadedMIDIGenModels(), nullptr);
    UnloadMIDIGenModels();
    EXPECT_EQ(LoadedMIDIGenModels(), nullptr);
    EXPECT_EQ(LiveMIDIGenModels(), 1) << "held by the generation";
    run.Finish();
    EXPECT_EQ(run.request.error, "");
    EXPECT_GT(run.events, 1);
    EXPECT_EQ(LiveMIDIGenModels(), 0);
}

// The end comes while a generation runs (a host unloading the module, an editor's worker left behind): the
// generation stops at its next event, also on models an unload left to it, and the end returns only once the
// models are gone.
TEST(MIDIGenModelsLifetime, TheEndStopsARunningGenerationAndWaitsForIt)
{
    for (const bool unloadedFirst : {false, true})
    {
        UnloadMIDIGenModels();
        // Notes that never end by themselves: only the length or a stop ends this run.
        HeldGeneration run("bias_note.ort", 100000 * 256);
        if (unloadedFirst) UnloadMIDIGenModels();
        std::thread ending(
            []
            {
                EndMIDIGenModels();
                EXPECT_EQ(LiveMIDIGenModels(), 0);
            });
        // The end is set before it waits for the run.
        while (!MIDIGenModelsEnded())
            std::this_thread::yield();
        run.Finish();
        ending.join();
        EXPECT_EQ(run.request.error, "The generation was stopped: the local generator is shutting down.")
            << unloadedFirst;
        EXPECT_EQ(LiveMIDIGenModels(), 0);
        ReopenMIDIGenModels();
    }
}

// Models left loaded at exit are not freed by a static destructor (those run after ONNX Runtime's own statics
// may be gone): the exit handler registered before the first load, which runs after every static destructor
// made since, still finds them.
TEST(MIDIGenModelsLifetimeDeathTest, NoStaticDestructorFreesModelsLeftLoaded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] { _exit(LiveMIDIGenModels() == 1 ? 0 : 3); });
            LoadTinyModels();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
