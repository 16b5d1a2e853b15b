#!/usr/bin/python3
"""Writes cnn_model.onnx, the transcriber's four convolution networks as one ONNX graph, from the JSON layers
beside it (cnn_contour_model.json, cnn_note_model.json, cnn_onset_1_model.json, cnn_onset_2_model.json).

The arithmetic is the JSON models': every layer a 2D convolution over (time, frequency) with "same" padding,
zero in time, the smaller half of the frequency padding below, then its activation (the stride-1 layers with
their output features in blocks of channels, see Graph.conv: the same sums, summed in another order). The
graph runs on the whole harmonic stack at once:

  input  "harmonic_stacking"  [1, frames, 264, 8]
  output "contour"            [1, 1, frames, 264]
  output "note"               [1, 1, frames, 88]
  output "onset"              [1, 1, frames, 88]   (its input: the note, then the 32 onset features, per bin)

The bytes depend only on the JSON texts and this script (fixed IR and opset versions, no time stamps), so a
second run gives the same file.

usage: make_cnn_model.py [output file]   (default: cnn_model.onnx beside this script)"""
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

FOLDER = os.path.dirname(os.path.abspath(__file__))
IR_VERSION = 7
OPSET = 13
# Stride-1 layers compute this many neighbouring output features as channels of their own (see Graph.conv).
FEATURE_BLOCK = 8


class Graph:
    def __init__(self):
        self.nodes = []
        self.initializers = []

    def conv_stack(self, model, name, x):
        for index, layer in enumerate(model["layers"]):
            x = self.conv(layer, f"{name}_{index}", x)
        return x

    def conv(self, layer, name, x):
        if layer["type"] != "conv2d" or layer["padding"] != "same" or layer.get("dilation", 1) != 1:
            raise SystemExit(f"{name}: not a \"same\"-padded, undilated conv2d layer")
        # [time][feature][in][out] as the JSON stores it; ONNX wants [out][in][time][feature].
        kernel = np.array(layer["weights"][0], dtype=np.float32)
        bias = np.array(layer["weights"][1], dtype=np.float32)
        kt, kf, cin, cout = kernel.shape
        if kt % 2 != 1 or cin != layer["num_filters_in"] or cout != layer["num_filters_out"]:
            raise SystemExit(f"{name}: the weights do not match the layer's sizes")
        strides = layer["strides"]
        stride = strides[-1] if isinstance(strides, list) else strides
        features = layer["num_features_in"]
        out_features = -(-features // stride)
        pad_total = max((out_features - 1) * stride + kf - features, 0)
        pad_low = pad_total // 2
        pad_time = (kt - 1) // 2
        weights = kernel.transpose(3, 2, 0, 1)
        block = FEATURE_BLOCK if stride == 1 and features % FEATURE_BLOCK == 0 else 1
        if block > 1:
            # Output channel o * block + j holds the layer's output o at feature fb * block + j: a convolution
            # with stride block over windows of block + kf - 1 features, the kernel shifted by j in channel
            # o * block + j and zero around it. It does the same sums (and block - 1 more multiplications by
            # zero per window), but each input value feeds block times as many channels, which ONNX Runtime's
            # convolutions compute many times faster than one or eight channels.
            blocked = np.zeros((cout * block, cin, kt, block + kf - 1), dtype=np.float32)
            for j in range(block):
                blocked[j::block, :, :, j:j + kf] = weights
            weights = blocked
            bias = np.repeat(bias, block)
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(weights), f"{name}_kernel"))
        self.initializers.append(numpy_helper.from_array(bias, f"{name}_bias"))
        self.nodes.append(
            helper.make_node("Conv", [x, f"{name}_kernel", f"{name}_bias"], [f"{name}_conv"], name=f"{name}_conv",
                             kernel_shape=[kt, weights.shape[3]], strides=[1, stride * block],
                             pads=[pad_time, pad_low, pad_time, pad_total - pad_low]))
        out = f"{name}_conv"
        activation = {"relu": "Relu", "sigmoid": "Sigmoid"}.get(layer.get("activation", ""))
        if activation is not None:
            self.nodes.append(helper.make_node(activation, [out], [f"{name}_act"], name=f"{name}_act"))
            out = f"{name}_act"
        if block == 1:
            return out
        # [1, cout * block, frames, features / block] back to [1, cout, frames, features].
        self.initializers.append(numpy_helper.from_array(
            np.array([1, cout, block, -1, features // block], dtype=np.int64), f"{name}_split_shape"))
        self.initializers.append(numpy_helper.from_array(
            np.array([1, cout, -1, features], dtype=np.int64), f"{name}_join_shape"))
        self.nodes.append(helper.make_node("Reshape", [out, f"{name}_split_shape"], [f"{name}_split"],
                                           name=f"{name}_split"))
        self.nodes.append(helper.make_node("Transpose", [f"{name}_split"], [f"{name}_order"], name=f"{name}_order",
                                           perm=[0, 1, 3, 4, 2]))
        self.nodes.append(helper.make_node("Reshape", [f"{name}_order", f"{name}_join_shape"], [name], name=name))
        return name


def build(folder):
    models = {}
    for name in ("contour", "note", "onset_1", "onset_2"):
        with open(os.path.join(folder, f"cnn_{name}_model.json"), encoding="utf-8") as text:
            models[name] = json.load(text)
    graph = Graph()
    # [1, frames, 264, 8] to [1, 8, frames, 264]: channels first, time as the height.
    graph.nodes.append(helper.make_node("Transpose", ["harmonic_stacking"], ["stack"], name="stack",
                                        perm=[0, 3, 1, 2]))
    contour = graph.conv_stack(models["contour"], "contour", "stack")
    note = graph.conv_stack(models["note"], "note", contour)
    features = graph.conv_stack(models["onset_1"], "onset_features", "stack")
    graph.nodes.append(helper.make_node("Concat", [note, features], ["onset_input"], name="onset_input", axis=1))
    onset = graph.conv_stack(models["onset_2"], "onset", "onset_input")
    for source, target in ((contour, "contour"), (note, "note"), (onset, "onset")):
        graph.nodes.append(helper.make_node("Identity", [source], [target], name=f"{target}_out"))

    def tensor(name, shape):
        return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)

    body = helper.make_graph(
        graph.nodes, "basic_pitch_cnn", [tensor("harmonic_stacking", [1, "frames", 264, 8])],
        [tensor("contour", [1, 1, "frames", 264]), tensor("note", [1, 1, "frames", 88]),
         tensor("onset", [1, 1, "frames", 88])],
        graph.initializers)
    model = helper.make_model(body, producer_name="make_cnn_model.py", producer_version="1",
                              opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model)
    return model.SerializeToString()


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(FOLDER, "cnn_model.onnx")
    data = build(FOLDER)
    with open(output, "wb") as out:
        out.write(data)


main()
