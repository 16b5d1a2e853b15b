#!/usr/bin/python3
"""Writes the tiny transformer stand-ins the local MIDI generator's tests load.

They have the real models' tensor names and shapes (token rows of 8 ids, a vocabulary of 3406, a hidden size of
8, key/value caches of 2 heads of 4), so the generator's loading, binding, caching and sampling run unchanged.
Every hidden row and every logit depends on the whole cache, so a cache that is dropped, copied wrongly or bound
to the wrong run changes the output.

    make_midigen_models.py OUTDIR       writes OUTDIR/<name>.onnx for every model below

midigen_oracle.py imports the weights from here.
"""
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

V = 3406  # vocabulary size of the token layout
T = 8     # ids per event row
E = 8     # hidden size
H = 2     # cache heads
D = 4     # cache depth per head
OPSET = 13
CACHES = ("key", "value")


def weights():
    """The weights of the base and token models; the oracle recomputes with the same ones."""
    rng = np.random.RandomState(44)
    w = {
        "base_emb": rng.normal(0, 0.3, (V, E)).astype(np.float32),
        "token_emb": rng.normal(0, 0.5, (V, E)).astype(np.float32),
        "token_out": rng.normal(0, 1.0, (E, V)).astype(np.float32),
        "token_bias": rng.normal(0, 0.3, (V,)).astype(np.float32),
    }
    for part in ("base", "token"):
        for c in CACHES:
            w[f"{part}_w{c}"] = rng.normal(0, 0.6, (E, E)).astype(np.float32)
    # An early end would leave the oracle comparison with nothing to compare.
    w["token_bias"][2] -= 4.0
    return w


def const(name, values, dtype=np.int64):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def cache_io(prefix, dim):
    return [helper.make_tensor_value_info(f"{prefix}.0.{c}", TensorProto.FLOAT, [1, H, dim, D]) for c in CACHES]


def project_to_cache(nodes, src, part):
    """src [1,n,E] -> present.0.<c> = Concat(past, heads of src·W<c>) along the sequence."""
    for c in CACHES:
        nodes += [
            helper.make_node("MatMul", [src, f"{part}_w{c}"], [f"{part}_proj_{c}"]),
            helper.make_node("Reshape", [f"{part}_proj_{c}", "heads_shape"], [f"{part}_heads_{c}"]),
            helper.make_node("Transpose", [f"{part}_heads_{c}"], [f"{part}_new_{c}"], perm=[0, 2, 1, 3]),
            helper.make_node("Concat", [f"past_key_values.0.{c}", f"{part}_new_{c}"], [f"present.0.{c}"], axis=2),
        ]


def heads_to_rows(nodes, src, dst, squash="Tanh", shape="rows_shape"):
    """[1,H,n,D] -> squash([1,n,E])."""
    nodes += [
        helper.make_node("Transpose", [src], [src + "_t"], perm=[0, 2, 1, 3]),
        helper.make_node("Reshape", [src + "_t", shape], [src + "_rows"]),
        helper.make_node(squash, [src + "_rows"], [dst]),
    ]


def base_model(w, x_name="x", hidden_dims=(1, "n", E)):
    inits = [
        numpy_helper.from_array(w["base_emb"], "base_emb"),
        numpy_helper.from_array(w["base_wkey"], "base_wkey"),
        numpy_helper.from_array(w["base_wvalue"], "base_wvalue"),
        const("axis2", [2]),
        numpy_helper.from_array(np.array(2, dtype=np.int64), "axis2_scalar"),
        const("one", [1]),
        const("two", [2]),
        const("big", [1 << 40]),
        const("heads_shape", [0, 0, H, D]),
        const("rows_shape", [0, 0, E]),
    ]
    nodes = [
        helper.make_node("Gather", ["base_emb", x_name], ["tok_emb"]),
        helper.make_node("ReduceSum", ["tok_emb", "axis2"], ["event_emb"], keepdims=0),
    ]
    project_to_cache(nodes, "event_emb", "base")
    # The running sum over the whole cache, of which the rows of this run's events are returned.
    nodes += [
        helper.make_node("Add", ["present.0.key", "present.0.value"], ["kv"]),
        helper.make_node("CumSum", ["kv", "axis2_scalar"], ["running"]),
        helper.make_node("Shape", [x_name], ["x_shape"]),
        helper.make_node("Slice", ["x_shape", "one", "two"], ["n"]),
        helper.make_node("Neg", ["n"], ["minus_n"]),
        helper.make_node("Slice", ["running", "minus_n", "big", "axis2"], ["latest"]),
    ]
    if hidden_dims[2] != E:
        # A hidden size that only the data decides (min(x)·0 + E), so that no shape inference can fix it.
        nodes += [
            helper.make_node("ReduceMin", [x_name], ["x_min"], keepdims=0),
            helper.make_node("Mul", ["x_min", "zero_scalar"], ["x_zero"]),
            helper.make_node("Add", ["x_zero", "e_scalar"], ["e_runtime"]),
            helper.make_node("Reshape", ["e_runtime", "one"], ["e_vector"]),
            helper.make_node("Concat", ["two_zeros", "e_vector"], ["rows_shape_runtime"], axis=0),
        ]
        inits = [i for i in inits if i.name != "rows_shape"] + [
            numpy_helper.from_array(np.array(0, dtype=np.int64), "zero_scalar"),
            numpy_helper.from_array(np.array(E, dtype=np.int64), "e_scalar"),
            const("two_zeros", [0, 0]),
        ]
    # A sine rather than a tanh: a running sum of repeated rows grows without end, and a saturated hidden state
    # would let a broken cache go unnoticed.
    heads_to_rows(nodes, "latest", "hidden", squash="Sin",
                  shape="rows_shape" if hidden_dims[2] == E else "rows_shape_runtime")
    inputs = [helper.make_tensor_value_info(x_name, TensorProto.INT64, [1, "n", T])] + cache_io("past_key_values", "past")
    outputs = [helper.make_tensor_value_info("hidden", TensorProto.FLOAT, list(hidden_dims))] + cache_io("present", "total")
    return finish(nodes, "midigen_base", inputs, outputs, inits)


def token_model(w, out_weight, out_bias, y_dims=(1, 1, V)):
    nodes = [
        helper.make_node("ReduceSum", ["hidden", "axis1"], ["hidden_sum"], keepdims=1),
        helper.make_node("Gather", ["token_emb", "x"], ["x_emb"]),
        helper.make_node("ReduceSum", ["x_emb", "axis1"], ["x_sum"], keepdims=1),
        helper.make_node("Add", ["hidden_sum", "x_sum"], ["step"]),
    ]
    project_to_cache(nodes, "step", "token")
    nodes += [
        helper.make_node("Add", ["present.0.key", "present.0.value"], ["kv"]),
        helper.make_node("ReduceSum", ["kv", "axis2"], ["whole"], keepdims=1),
    ]
    heads_to_rows(nodes, "whole", "state")
    nodes += [
        helper.make_node("MatMul", ["state", "token_out"], ["logits_raw"]),
        helper.make_node("Add", ["logits_raw", "token_bias"], ["logits"]),
        helper.make_node("Reshape", ["logits", "y_shape"], ["y"]),
    ]
    inits = [
        numpy_helper.from_array(w["token_emb"], "token_emb"),
        numpy_helper.from_array(w["token_wkey"], "token_wkey"),
        numpy_helper.from_array(w["token_wvalue"], "token_wvalue"),
        numpy_helper.from_array(out_weight, "token_out"),
        numpy_helper.from_array(out_bias, "token_bias"),
        const("axis1", [1]),
        const("axis2", [2]),
        const("heads_shape", [0, 0, H, D]),
        const("rows_shape", [0, 0, E]),
        const("y_shape", list(y_dims)),
    ]
    inputs = [
        helper.make_tensor_value_info("hidden", TensorProto.FLOAT, [1, "m", E]),
        helper.make_tensor_value_info("x", TensorProto.INT64, [1, "k"]),
    ] + cache_io("past_key_values", "past")
    outputs = [helper.make_tensor_value_info("y", TensorProto.FLOAT, list(y_dims))] + cache_io("present", "total")
    return finish(nodes, "midigen_token", inputs, outputs, inits)


def finish(nodes, name, inputs, outputs, inits):
    graph = helper.make_graph(nodes, name, inputs, outputs, inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)], ir_version=8)
    onnx.checker.check_model(model)
    return model


def bias_vector(favourite):
    """Constant logits: the event id `favourite` first, then note, then the other event ids, then eos; each
    parameter block counts up so that its highest value wins."""
    b = np.zeros(V, dtype=np.float32)
    b[3:9] = [6.0, 5.0, 4.8, 4.6, 4.4, 4.2]
    b[favourite] = 9.0
    b[2] = 1.0
    b[9:] = np.linspace(0.0, 1.0, V - 9, dtype=np.float32)
    return b


def all_models():
    w = weights()
    zeros = np.zeros((E, V), dtype=np.float32)
    eos = bias_vector(3)
    eos[2] = 20.0
    return {
        "base": base_model(w),
        "token": token_model(w, w["token_out"], w["token_bias"]),
        # eos outranks every event id.
        "bias_eos": token_model(w, zeros, eos),
        # control_change is the favourite, but may never be produced; note comes next.
        "bias_cc": token_model(w, zeros, bias_vector(5)),
        "bias_tempo": token_model(w, zeros, bias_vector(6)),
        "bias_note": token_model(w, zeros, bias_vector(3)),
        # Broken on purpose: a renamed input, a hidden size that is not fixed, logits of the wrong rank.
        "wrong_names": base_model(w, x_name="tokens"),
        "dynamic_e": base_model(w, hidden_dims=(1, "n", "E")),
        "wrong_rank": token_model(w, w["token_out"], w["token_bias"], y_dims=(1, V)),
    }


def main():
    out = sys.argv[1]
    for name, model in all_models().items():
        onnx.save(model, f"{out}/{name}.onnx")


if __name__ == "__main__":
    main()
