#!/usr/bin/python3
"""Writes log_spectrum_model.onnx, the first part of features_model.onnx: the constant-Q transform and its
power in decibels, before they are scaled by their own minimum and maximum over the whole take.

  input  "input_1"       [1, samples, 1]   mono audio at 22050 Hz
  output "log_spectrum"  [1, frames, 309]  10 log10(power + 1e-10), frames = samples / 256 + 1

The nodes are features_model.onnx's, unchanged; the transcriber runs this part on pieces of a long take and
does the scaling and the harmonic stacking that follow it itself, with the extremes of the whole take, so
that a take of any length needs no more memory than a piece.

The bytes depend only on features_model.onnx and this script, so a second run gives the same file.

usage: make_log_spectrum_model.py [output file]   (default: log_spectrum_model.onnx beside this script)"""
import os
import sys

import onnx
from onnx import helper

FOLDER = os.path.dirname(os.path.abspath(__file__))
LOG_POWER = "model_1/normalized_log_1/mul:0"
OUTPUT = "log_spectrum"


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(FOLDER, "log_spectrum_model.onnx")
    model = onnx.load(os.path.join(FOLDER, "features_model.onnx"))
    graph = model.graph
    # The nodes the decibels depend on, in the original order.
    needed = {LOG_POWER}
    kept = []
    for node in reversed(graph.node):
        if any(name in needed for name in node.output):
            kept.append(node)
            needed.update(name for name in node.input if name)
    kept.reverse()
    initializers = [init for init in graph.initializer if init.name in needed]
    rename = helper.make_node("Identity", [LOG_POWER], [OUTPUT], name="log_spectrum_out")
    output = helper.make_tensor_value_info(OUTPUT, onnx.TensorProto.FLOAT, [1, "frames", 309])
    cut = helper.make_graph(kept + [rename], "log_spectrum", list(graph.input), [output], initializers)
    made = helper.make_model(cut, opset_imports=model.opset_import, producer_name="make_log_spectrum_model")
    made.ir_version = model.ir_version
    onnx.checker.check_model(made)
    with open(target, "wb") as out:
        out.write(made.SerializeToString())


if __name__ == "__main__":
    main()
