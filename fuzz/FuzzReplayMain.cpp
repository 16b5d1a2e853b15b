// fuzz_replay <target> <folder>...: feeds every file of the folders (missing folders count as empty), in name
// order, to the target's entry point, as a fuzzer would. A fault aborts the program, so the test fails; so
// does a target that gets no input at all, since every target keeps seeds.
#include "fuzz/FuzzReplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <target> <folder>...\n", argv[0]);
        return 2;
    }
    const FuzzReplayTarget* target = nullptr;
    for (size_t i = 0; i < kFuzzReplayTargetCount; ++i)
        if (std::strcmp(kFuzzReplayTargets[i].name, argv[1]) == 0) target = &kFuzzReplayTargets[i];
    if (target == nullptr)
    {
        std::fprintf(stderr, "no fuzz target \"%s\"\n", argv[1]);
        return 2;
    }

    std::vector<std::filesystem::path> files;
    for (int i = 2; i < argc; ++i)
    {
        std::error_code error;
        if (!std::filesystem::is_directory(argv[i], error)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty())
    {
        std::fprintf(stderr, "%s: no inputs\n", target->name);
        return 1;
    }
    for (const auto& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::printf("%s\n", file.string().c_str());
        std::fflush(stdout);
        // A copy of exactly the input's size, so that a read past its end is caught as the fuzzer catches it.
        const std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        target->run(data.get(), bytes.size());
    }
    std::printf("%s: %zu inputs\n", target->name, files.size());
    return 0;
}
