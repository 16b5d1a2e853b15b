// ONNX Runtime is loaded the first time a model is opened, not with the program: most sessions never run a
// model, and the library costs the program (or the host of the plug-in) about 6 MB and 5 ms at its start.
#pragma once

// Makes ONNX Runtime's interface usable by its C++ wrapper (onnxruntime_cxx_api.h, built here without its
// static start-up), loading the library the first time: the copy beside the program or plug-in module that
// calls it, then the system's, with the library's usage reporting switched off for the process (it uploads
// to the library's maker, and its start can overrun a thread's stack). Call it before making the first Ort
// object; it is cheap after the first call and safe from any thread. Throws Ort::Exception saying why when
// the library cannot be loaded or is too old; every later call throws the same.
void RequireOnnxRuntime();

// The first member of a type whose other members are Ort objects, so that they are made only once the library
// is loaded (and not at all when it cannot be).
struct OnnxRuntimeRequired
{
    OnnxRuntimeRequired() { RequireOnnxRuntime(); }
};
