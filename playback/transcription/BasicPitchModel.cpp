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

VQ_EMBED(features, "features_model.onnx")
VQ_EMBED(contour, "cnn_contour_model.json")
VQ_EMBED(note, "cnn_note_model.json")
VQ_EMBED(onset1, "cnn_onset_1_model.json")
VQ_EMBED(onset2, "cnn_onset_2_model.json")

namespace
{
std::string_view Text(const uint8_t* begin, const uint8_t* end)
{
    return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)};
}
} // namespace

const BasicPitchModel& BuiltInBasicPitchModel()
{
    static const BasicPitchModel model{
        std::span<const uint8_t>(vq_bp_features_begin, vq_bp_features_end),
        Text(vq_bp_contour_begin, vq_bp_contour_end),
        Text(vq_bp_note_begin, vq_bp_note_end),
        Text(vq_bp_onset1_begin, vq_bp_onset1_end),
        Text(vq_bp_onset2_begin, vq_bp_onset2_end),
    };
    return model;
}
