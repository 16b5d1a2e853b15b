#pragma once

#include "playback/NoteEventExtraction.h"

#include <cstdint>
#include <memory>
#include <span>

// The transcriber's four convolution networks (contour, note, onset features, onset) on ONNX Runtime, as one
// graph over the whole harmonic stack: the result equals running the layers frame by frame with zero padding
// in time. The graph (cnn_model.onnx) is made from the networks' JSON layers by
// data/models/basic-pitch/make_cnn_model.py. ONNX Runtime reports failures as exceptions (Ort::Exception).
class TranscriptionNetworkModel
{
public:
    // A row depends on the stack frames up to this many frames before and after it (the onset path:
    // contour 3, note 6, onset 1).
    static constexpr int32_t kReach = 10;
    // The stack is run in pieces of this many rows, each with kReach frames of context on both sides, so
    // that the networks' intermediate tensors stay small however long the take is; the rows equal a single
    // run's.
    static constexpr int32_t kPieceFrames = 2048;

    // The graph's bytes (cnn_model.onnx). One intra-op and one inter-op thread.
    explicit TranscriptionNetworkModel(std::span<const uint8_t> model);
    ~TranscriptionNetworkModel();
    TranscriptionNetworkModel(const TranscriptionNetworkModel&) = delete;
    TranscriptionNetworkModel& operator=(const TranscriptionNetworkModel&) = delete;

    // stack: frames × 264 × 8 floats. The three matrices get frames rows (264, 88 and 88 bins). False when
    // the graph's outputs do not have the transcriber's sizes.
    bool Compute(const float* stack, int32_t frames, ActivationMatrix& contour, ActivationMatrix& note,
                 ActivationMatrix& onset);

    // One piece: stack holds rows frames (264 × 8 floats each), and the outputs of the keep rows from
    // keepFrom on go to contour, note and onset (264, 88 and 88 floats a row). False as Compute.
    bool ComputePiece(const float* stack, int32_t rows, int32_t keepFrom, int32_t keep, float* contour,
                      float* note, float* onset);

private:
    struct Session;
    std::unique_ptr<Session> fSession;
};
