#!/usr/bin/python3
"""Writes cnn_model.onnx, the transcriber's four convolution networks as one ONNX graph, from the JSON layers
beside it (cnn_contour_model.json, cnn_note_model.json, cnn_onset_1_model.json, cnn_onset_2_model.json).

The arithmetic is the JSON models': every layer a 2D convolution over (time, frequency) with "same" padding,
zero in time, the smaller half of the frequency padding below, then its activation. The graph runs on the
whole harmonic stack at once:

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
        self.initializers.append(
            numpy_helper.from_array(np.ascontiguousarray(kernel.transpose(3, 2, 0, 1)), f"{name}_kernel"))
        self.initializers.append(numpy_helper.from_array(bias, f"{name}_bias"))
        self.nodes.append(
            helper.make_node("Conv", [x, f"{name}_kernel", f"{name}_bias"], [f"{name}_conv"], name=f"{name}_conv",
                             kernel_shape=[kt, kf], strides=[1, stride],
                             pads=[pad_time, pad_low, pad_time, pad_total - pad_low]))
        activation = {"relu": "Relu", "sigmoid": "Sigmoid"}.get(layer.get("activation", ""))
        if activation is None:
            return f"{name}_conv"
        self.nodes.append(helper.make_node(activation, [f"{name}_conv"], [name], name=name))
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
