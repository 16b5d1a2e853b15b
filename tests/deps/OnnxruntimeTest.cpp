/*
 * Has the system Python write a tiny ONNX model into a temporary folder, then loads and runs it
 * with ONNX Runtime on the CPU. The result is compared with a product worked out by hand, so the
 * writer, the file format and the runtime are checked together.
 */
#include <gtest/gtest.h>
#include <onnxruntime_cxx_api.h>

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <string>

#include "TempDir.h"

extern char** environ;

namespace
{

// Y = A·B + C with C an initializer. python3-onnx 1.12 writes IR 8 / opset 13 at most as
// asked here; ONNX Runtime reads both.
constexpr const char* kMakeModel = R"(
import sys
import onnx
from onnx import TensorProto, helper
a = helper.make_tensor_value_info("A", TensorProto.FLOAT, [2, 3])
b = helper.make_tensor_value_info("B", TensorProto.FLOAT, [3, 2])
y = helper.make_tensor_value_info("Y", TensorProto.FLOAT, [2, 2])
c = helper.make_tensor("C", TensorProto.FLOAT, [2], [0.5, -1.0])
graph = helper.make_graph(
    [helper.make_node("MatMul", ["A", "B"], ["AB"]), helper.make_node("Add", ["AB", "C"], ["Y"])],
    "tiny", [a, b], [y], [c])
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], ir_version=8)
onnx.checker.check_model(model)
onnx.save(model, sys.argv[1])
)";

// Debian's python3-onnx is importable by the system interpreter only, so that one is named.
int runPython(const std::string& script, const std::string& argument)
{
    // -I isolates the interpreter from PYTHON* variables and the user's site-packages. The script
    // finds the argument in sys.argv[1].
    std::string python = "/usr/bin/python3", isolated = "-I", dashC = "-c", code = script, arg = argument;
    char* argv[] = {python.data(), isolated.data(), dashC.data(), code.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A script ended by a signal has no exit code and gives -1, as a failed spawn or wait does, so
    // 0 means only a normal, successful exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(OnnxruntimeDependency, RunsAModelWrittenByPythonOnnx)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string model = (dir.path() / "tiny.onnx").string();
    ASSERT_EQ(runPython(kMakeModel, model), 0) << "python3-onnx could not write the model";

    // Searching backwards from position 0 can match only at the start, so this tests for major
    // version 1.
    EXPECT_EQ(Ort::GetVersionString().rfind("1.", 0), 0u) << Ort::GetVersionString();

    // As in the program, the library's usage reporter stays off.
    setenv("ORT_DISABLE_TELEMETRY", "1", 1);
    Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "deps_tests");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(1);
    options.SetInterOpNumThreads(1);
    Ort::Session session(env, model.c_str(), options);
    // C is stored in the model as an initializer and is not listed as a graph input, so only A and
    // B have to be supplied.
    ASSERT_EQ(session.GetInputCount(), 2u);
    ASSERT_EQ(session.GetOutputCount(), 1u);

    std::array<float, 6> a{1, 2, 3, 4, 5, 6}; // 2x3
    std::array<float, 6> b{1, 0, 0, 1, 1, 1}; // 3x2
    const std::array<int64_t, 2> aShape{2, 3}, bShape{3, 2};
    auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    // The tensors wrap the arrays without copying them, so a and b must stay alive until Run has
    // returned.
    std::array<Ort::Value, 2> inputs{
        Ort::Value::CreateTensor<float>(memory, a.data(), a.size(), aShape.data(), aShape.size()),
        Ort::Value::CreateTensor<float>(memory, b.data(), b.size(), bShape.data(), bShape.size())};
    const char* inputNames[] = {"A", "B"};
    const char* outputNames[] = {"Y"};
    auto outputs =
        session.Run(Ort::RunOptions{nullptr}, inputNames, inputs.data(), inputs.size(), outputNames, 1);
    ASSERT_EQ(outputs.size(), 1u);
    const auto shape = outputs[0].GetTensorTypeAndShapeInfo().GetShape();
    ASSERT_EQ(shape, (std::vector<int64_t>{2, 2}));
    // Points into the output tensor's own buffer, valid only while outputs lives.
    const float* y = outputs[0].GetTensorData<float>();
    // [1 2 3; 4 5 6]·[1 0; 0 1; 1 1] = [4 5; 10 11], plus [0.5 -1] on each row.
    EXPECT_FLOAT_EQ(y[0], 4.5f);
    // Row 1 of A times column 2 of B: 1·0 + 2·1 + 3·1 = 5, and 5 - 1 = 4.
    EXPECT_FLOAT_EQ(y[1], 4.0f);
    EXPECT_FLOAT_EQ(y[2], 10.5f);
    EXPECT_FLOAT_EQ(y[3], 10.0f);
}
