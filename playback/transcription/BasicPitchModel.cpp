#include "playback/transcription/BasicPitchModel.h"

// Each file lies in the read-only data between a begin and an end label (hidden: the library exports none
// of them). The model's content hash is part of the compile definitions, so a changed file is compiled anew
// rather than taken from the compiler cache.
#define VQ_EMBED(name, file)                                                                                 \
    asm(".section .rodata\n"                                                                                 \
        ".balign 16\n"                                                                                       \
        ".global vq_bp_" #name "_begin\n"                                                                    \
        ".hidden vq_bp_" #name "_begin\n"                                                                    \
        "vq_bp_" #name "_begin:\n"                                                                           \
        ".incbin \"" VQ_BASIC_PITCH_DIR "/" file "\"\n"                                                      \
        ".global vq_bp_" #name "_end\n"                                                                      \
        ".hidden vq_bp_" #name "_end\n"                                                                      \
        "vq_bp_" #name "_end:\n"                                                                             \
        ".byte 0\n"                                                                                          \
        ".previous\n");                                                                                      \
    extern "C" const uint8_t vq_bp_##name##_begin[];                                                         \
    extern "C" const uint8_t vq_bp_##name##_end[];

static_assert(sizeof(VQ_BASIC_PITCH_HASH) > 1, "the model's content hash names the build");

VQ_EMBED(features, "log_spectrum_model.onnx")
VQ_EMBED(networks, "cnn_model.onnx")

const BasicPitchModel& BuiltInBasicPitchModel()
{
    static const BasicPitchModel model{
        std::span<const uint8_t>(vq_bp_features_begin, vq_bp_features_end),
        std::span<const uint8_t>(vq_bp_networks_begin, vq_bp_networks_end),
    };
    return model;
}
