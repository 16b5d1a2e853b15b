#!/usr/bin/python3
"""The transcriber's four networks applied offline to a whole feature matrix with numpy: every layer a
"same"-padded convolution over (time, frequency) with zero padding in time, the smaller half of the frequency
padding below. Reads T × 264 × 8 float32 features, writes the contour (T × 264), note (T × 88) and onset
(T × 88) rows as float32, one after the other.

usage: transcription_network_oracle.py <model folder> <features file> <frames> <output file>"""
import json
import sys

import numpy as np


def conv_same(x, layer):
    kernel = np.array(layer["weights"][0], dtype=np.float64)
    bias = np.array(layer["weights"][1], dtype=np.float64)
    kt, kf, _, cout = kernel.shape
    strides = layer["strides"]
    stride = strides[-1] if isinstance(strides, list) else strides
    frames, features, channels = x.shape
    out_features = -(-features // stride)
    pad_total = max((out_features - 1) * stride + kf - features, 0)
    pad_low = pad_total // 2
    pad_time = (kt - 1) // 2
    padded = np.zeros((frames + kt - 1, features + pad_total, channels))
    padded[pad_time:pad_time + frames, pad_low:pad_low + features, :] = x
    out = np.zeros((frames, out_features, cout))
    for dt in range(kt):
        for df in range(kf):
            window = padded[dt:dt + frames, df:df + (out_features - 1) * stride + 1:stride, :]
            out += window @ kernel[dt, df]
    out += bias
    if layer["activation"] == "relu":
        out = np.maximum(out, 0)
    elif layer["activation"] == "sigmoid":
        out = 1 / (1 + np.exp(-out))
    return out


def run(model, x):
    for layer in model["layers"]:
        x = conv_same(x, layer)
    return x


def main():
    folder, features_path, frames, output = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    models = {name: json.load(open(f"{folder}/cnn_{name}_model.json"))
              for name in ("contour", "note", "onset_1", "onset_2")}
    x = np.fromfile(features_path, dtype=np.float32).astype(np.float64).reshape(frames, 264, 8)
    contour = run(models["contour"], x)
    note = run(models["note"], contour)
    onset_features = run(models["onset_1"], x)
    onset = run(models["onset_2"], np.concatenate([note, onset_features], axis=2))
    with open(output, "wb") as out:
        for rows in (contour, note, onset):
            rows.reshape(frames, -1).astype(np.float32).tofile(out)


main()
