// A program that opens ONNX Runtime the way the program's models do and prints which library file it mapped,
// or why it could not: the test copies it with or without the library beside it. It has no search path of its
// own, so only what the loader looks for itself can find the library. The environment is made on a thread of
// its own, as on the editor window's thread, and the probe says how many threads making it started; its
// arguments only lengthen its command line.
#include "framework/OnnxRuntime.h"

#include <onnxruntime_cxx_api.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace
{

long CountThreads()
{
    std::error_code error;
    const std::filesystem::directory_iterator tasks("/proc/self/task", error);
    return error ? -1 : std::distance(tasks, std::filesystem::directory_iterator());
}

} // namespace

int main()
{
    std::string error;
    long started = 0;
    std::thread worker(
        [&]
        {
            try
            {
                const long before = CountThreads();
                RequireOnnxRuntime();
                Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "probe");
                Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
                started = CountThreads() - before;
            }
            catch (const Ort::Exception& e)
            {
                error = e.what();
            }
        });
    worker.join();
    if (!error.empty())
    {
        std::printf("error: %s\n", error.c_str());
        return 1;
    }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libonnxruntime") != std::string::npos)
        {
            std::printf("mapped: %s\nthreads started: %ld\n", line.substr(line.find('/')).c_str(), started);
            return 0;
        }
    std::printf("error: nothing mapped\n");
    return 1;
}
