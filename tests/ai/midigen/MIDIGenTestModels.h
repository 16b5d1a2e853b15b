// The tiny generator models the build writes (tests/models), and the numpy oracle beside them.
#pragma once

#include "ai/midigen/MIDIGenModels.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

namespace midigen_test
{

inline std::string ModelPath(const std::string& name)
{
    return std::string(VQ_MIDIGEN_MODELS_DIR) + "/" + name;
}

// Loads the base model with the named token model.
inline MIDIGenModels* LoadTinyModels(const std::string& tokenModel = "token")
{
    return LoadMIDIGenModels(ModelPath("base.ort").c_str(), ModelPath(tokenModel + ".ort").c_str(), nullptr);
}

// Runs a Python script of tests/models with one argument; its standard output (the script prints JSON).
inline nlohmann::json RunModelScript(const std::string& script, const std::string& argument)
{
    ScratchFolder scratch;
    std::string output;
    const int status = test_support::RunProgramCapturing(
        {"/usr/bin/python3", "-I", "-B", std::string(VQ_MIDIGEN_SCRIPTS_DIR) + "/" + script, argument},
        scratch / "out.txt", &output);
    if (status != 0) return nlohmann::json(output);
    return nlohmann::json::parse(output, nullptr, false);
}

} // namespace midigen_test
