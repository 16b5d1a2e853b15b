// Turns ONNX models into ONNX Runtime's own ".ort" format, the form the local generator's model files have:
//   vq_ort_converter IN.onnx OUT.ort [IN.onnx OUT.ort ...]
// ONNX Runtime writes the optimized model while it creates the session; only basic optimizations are applied,
// so the file runs on any CPU the library supports.
#include <onnxruntime_cxx_api.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 == 0)
    {
        std::fprintf(stderr, "usage: %s IN.onnx OUT.ort [IN.onnx OUT.ort ...]\n", argv[0]);
        return 2;
    }
    // A build step sends nothing anywhere: the library's usage reporter stays off, as in the program.
    setenv("ORT_DISABLE_TELEMETRY", "1", 1);
    try
    {
        Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "ort-converter");
        for (int i = 1; i + 1 < argc; i += 2)
        {
            Ort::SessionOptions options;
            options.SetIntraOpNumThreads(1);
            options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_BASIC);
            options.AddConfigEntry("session.save_model_format", "ORT");
            options.SetOptimizedModelFilePath(argv[i + 1]);
            Ort::Session session(env, argv[i], options);
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "vq_ort_converter: %s\n", e.what());
        return 1;
    }
    return 0;
}
