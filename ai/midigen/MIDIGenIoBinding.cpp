/*
 * Walks a session's declared inputs and then its outputs, and binds each name to a tensor held in
 * the caller's two maps. The inputs must come first: they take the old "present" tensors out of
 * the output map before the second loop stores longer ones under the same names. Tensors without a
 * cache prefix are the caller's to place in the maps before each call.
 */
#include "ai/midigen/MIDIGenIoBinding.h"

#include <stdexcept>
#include <vector>

namespace
{

// Shape [1, H, length, D] from the declared cache shape [1, H, ?, D].
std::vector<int64_t> CacheShape(const Ort::TypeInfo& info, int64_t length, ONNXTensorElementDataType& type)
{
    auto tensor = info.GetTensorTypeAndShapeInfo();
    type = tensor.GetElementType();
    std::vector<int64_t> shape = tensor.GetShape();
    // Tested before the indexing below, which reads dimensions 1 and 3.
    if (shape.size() != 4)
        throw std::runtime_error("ApplyIoBinding: a cache tensor does not have four dimensions");
    // With a declared shape of {-1, 4, -1, 64} and a length of 7 this gives {1, 4, 7, 64}; the
    // batch is always 1.
    return {1, shape[1], length, shape[3]};
}

} // namespace

Ort::IoBinding ApplyIoBinding(Ort::Session& session, MIDIGenValueMap& inputs, MIDIGenValueMap& outputs,
                              int64_t pastLength, int64_t totalLength)
{
    Ort::IoBinding binding(session);
    Ort::AllocatorWithDefaultOptions allocator;

    for (size_t i = 0; i < session.GetInputCount(); ++i)
    {
        const std::string name = session.GetInputNameAllocated(i, allocator).get();
        if (name.rfind("past_key_values", 0) == 0)
        {
            // 15 is the length of "past_key_values", so "past_key_values.0.key" looks for
            // "present.0.key".
            const std::string present = "present" + name.substr(15);
            auto previous = outputs.find(present);
            if (previous != outputs.end())
            {
                // Storing under the input's name also releases the cache that the run before last
                // produced.
                inputs.insert_or_assign(name, std::move(previous->second));
                outputs.erase(previous);
            }
            else
            {
                ONNXTensorElementDataType type;
                // On a first run pastLength is 0, which makes a tensor without elements that still
                // has the declared rank and element type.
                const std::vector<int64_t> shape = CacheShape(session.GetInputTypeInfo(i), pastLength, type);
                inputs.insert_or_assign(
                    name, Ort::Value::CreateTensor(allocator, shape.data(), shape.size(), type));
            }
            binding.BindInput(name.c_str(), inputs.at(name));
        }
        else
        {
            auto value = inputs.find(name);
            if (value == inputs.end())
                throw std::runtime_error("ApplyIoBinding: Missing regular input in map: " + name);
            binding.BindInput(name.c_str(), value->second);
        }
    }

    for (size_t i = 0; i < session.GetOutputCount(); ++i)
    {
        const std::string name = session.GetOutputNameAllocated(i, allocator).get();
        if (name.rfind("present", 0) == 0)
        {
            ONNXTensorElementDataType type;
            const std::vector<int64_t> shape = CacheShape(session.GetOutputTypeInfo(i), totalLength, type);
            // Cannot reuse the input's tensor: a run that adds 1 position to a cache of 5 writes
            // 6.
            outputs.insert_or_assign(name,
                                     Ort::Value::CreateTensor(allocator, shape.data(), shape.size(), type));
            binding.BindOutput(name.c_str(), outputs.at(name));
        }
        else
        {
            auto value = outputs.find(name);
            if (value == outputs.end())
                throw std::runtime_error("Missing required output placeholder in map: " + name);
            binding.BindOutput(name.c_str(), value->second);
        }
    }
    return binding;
}
