#include "framework/OnnxRuntime.h"

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <onnxruntime_cxx_api.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

bool OnnxRuntimeMapped()
{
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find("libonnxruntime") != std::string::npos;
}

} // namespace

// Nothing of the library is in the process until a model asks for it; then the wrapper's objects work.
TEST(OnnxRuntimeLoading, TheLibraryComesWithTheFirstModelNotWithTheProgram)
{
    EXPECT_FALSE(OnnxRuntimeMapped());
    ASSERT_NO_THROW(RequireOnnxRuntime());
    EXPECT_TRUE(OnnxRuntimeMapped());
    Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "loading-test");
    Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    float value = 0.5f;
    const int64_t shape[] = {1};
    Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, &value, 1, shape, 1);
    EXPECT_TRUE(tensor.IsTensor());
    EXPECT_NO_THROW(RequireOnnxRuntime());
}

// A program with no search path of its own (as one copied or installed anywhere) takes the copy beside
// itself; without one, or with a file there that is no library, opening a model says why instead of the
// program not starting at all.
TEST(OnnxRuntimeLoading, AProgramTakesTheCopyBesideItOrSaysWhyItHasNone)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    namespace fs = std::filesystem;
    const fs::path probe(VQ_TEST_ONNXRUNTIME_PROBE);
    struct Case
    {
        const char* folder;
        const char* beside; // "library", "junk" or nothing
        const char* printed;
    };
    const Case cases[] = {
        {"with", "library", "mapped: "},
        {"without", "",
         "error: ONNX Runtime could not be loaded: libonnxruntime.so.1: cannot open shared object"},
        {"junk", "junk", "error: ONNX Runtime could not be loaded: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        const fs::path folder = scratch / c.folder;
        fs::create_directories(folder);
        fs::copy_file(probe, folder / probe.filename());
        if (std::string(c.beside) == "library")
            fs::copy_file(VQ_TEST_ONNXRUNTIME_LIBRARY, folder / "libonnxruntime.so.1");
        if (std::string(c.beside) == "junk") WriteTextFile(folder / "libonnxruntime.so.1", "not a library");
        std::string printed;
        const int status = test_support::RunProgramCapturing(
            {"env", "-u", "LD_LIBRARY_PATH", (folder / probe.filename()).string()}, scratch / "printed.txt",
            &printed);
        EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
        EXPECT_EQ(status, std::string(c.beside) == "library" ? 0 : 1) << printed;
        // The copy mapped, or the file that would not load, is the one beside the program.
        if (*c.beside != '\0')
        {
            EXPECT_NE(printed.find((folder / "libonnxruntime.so.1").string()), std::string::npos) << printed;
        }
    }
}

// The library's usage reporter stays off even where the environment asks for it: making the first
// environment starts no thread, writes nothing into the home folder, and survives a command line long enough
// that the reporter's reading of it would overrun the thread's stack.
TEST(OnnxRuntimeLoading, TheLibrarysUsageReporterNeverStarts)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    namespace fs = std::filesystem;
    const fs::path probe(VQ_TEST_ONNXRUNTIME_PROBE);
    const fs::path folder = scratch / "program";
    const fs::path home = scratch / "home";
    fs::create_directories(folder);
    fs::create_directories(home);
    fs::copy_file(probe, folder / probe.filename());
    fs::copy_file(VQ_TEST_ONNXRUNTIME_LIBRARY, folder / "libonnxruntime.so.1");
    struct Case
    {
        const char* label;
        int longArguments; // of 100,000 characters each (one argument may hold 128 KiB)
    };
    for (const Case& c : {Case{"short command line", 0}, Case{"long command line", 4}})
    {
        SCOPED_TRACE(c.label);
        // What a user's environment may say (or a CI's, which the library also heeds) does not count.
        std::vector<std::string> command = {"env"};
        for (const char* name : {"LD_LIBRARY_PATH", "CI", "ORT_RUNNING_UNIT_TESTS"})
            command.insert(command.end(), {"-u", name});
        command.insert(command.end(), {"ORT_DISABLE_TELEMETRY=0", "HOME=" + home.string(),
                                       "XDG_CACHE_HOME=", (folder / probe.filename()).string()});
        for (int i = 0; i < c.longArguments; ++i)
            command.push_back(std::string(100'000, 'x'));
        std::string printed;
        const int status = test_support::RunProgramCapturing(command, scratch / "printed.txt", &printed);
        EXPECT_EQ(status, 0) << printed;
        EXPECT_EQ(printed.rfind("mapped: ", 0), 0u) << printed;
        EXPECT_NE(printed.find("threads started: 0\n"), std::string::npos) << printed;
        EXPECT_TRUE(fs::is_empty(home)) << fs::directory_iterator(home)->path();
    }
}
