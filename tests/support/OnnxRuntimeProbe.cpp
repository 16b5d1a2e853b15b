// A program that opens ONNX Runtime the way the program's models do and prints which library file it mapped,
// or why it could not: the test copies it with or without the library beside it. It has no search path of its
// own, so only what the loader looks for itself can find the library.
#include "framework/OnnxRuntime.h"

#include <onnxruntime_cxx_api.h>

#include <cstdio>
#include <fstream>
#include <string>

int main()
{
    try
    {
        RequireOnnxRuntime();
        Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "probe");
        Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    }
    catch (const Ort::Exception& e)
    {
        std::printf("error: %s\n", e.what());
        return 1;
    }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("libonnxruntime") != std::string::npos)
        {
            std::printf("mapped: %s\n", line.substr(line.find('/')).c_str());
            return 0;
        }
    std::printf("error: nothing mapped\n");
    return 1;
}
