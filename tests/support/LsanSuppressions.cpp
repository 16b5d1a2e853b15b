// LeakSanitizer suppressions for third-party libraries, compiled into every test program of a
// sanitizer build, so they apply however the tests are started. Keep every entry narrow and say
// why it cannot be fixed on our side.
extern "C" const char* __lsan_default_suppressions()
{
    // ONNX Runtime (npm build, no symbols) keeps one 14-byte block from the first Ort::Env
    // construction for the whole process; releasing every Ort object does not free it. The build
    // has no frame pointers, so the library is the narrowest pattern LeakSanitizer can match.
    return "leak:libonnxruntime.so.1\n";
}
