#include "framework/OnnxRuntime.h"

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <onnxruntime_cxx_api.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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
