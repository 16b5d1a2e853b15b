#include "ai/midigen/MIDIGenModels.h"

#include "ai/midigen/MIDITokenizer.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

struct ModelsOwner
{
    std::mutex lock;
    std::shared_ptr<MIDIGenModels> models;
};

ModelsOwner& Owner()
{
    // Never destroyed: what it holds is released by EndMIDIGenModels, and a static destructor would free
    // sessions after ONNX Runtime's statics, or while a host tears itself down.
    static auto* owner = new ModelsOwner;
    return *owner;
}

// Counts from the constructor to the end of the destructor, the sessions and environment released.
std::atomic<int32_t> gLiveModels{0};
// Set and cleared under the owner's lock; read without it by the generations, at each event.
std::atomic<bool> gEnded{false};

struct TensorDecl
{
    std::string name;
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    std::vector<int64_t> shape; // -1 for a dimension that is not fixed
};

std::vector<TensorDecl> Declared(const Ort::Session& session, bool inputs)
{
    Ort::AllocatorWithDefaultOptions allocator;
    std::vector<TensorDecl> result;
    const size_t count = inputs ? session.GetInputCount() : session.GetOutputCount();
    for (size_t i = 0; i < count; ++i)
    {
        TensorDecl decl;
        decl.name = (inputs ? session.GetInputNameAllocated(i, allocator)
                            : session.GetOutputNameAllocated(i, allocator))
                        .get();
        Ort::TypeInfo info = inputs ? session.GetInputTypeInfo(i) : session.GetOutputTypeInfo(i);
        if (info.GetONNXType() == ONNX_TYPE_TENSOR)
        {
            auto tensor = info.GetTensorTypeAndShapeInfo();
            decl.type = tensor.GetElementType();
            decl.shape = tensor.GetShape();
        }
        result.push_back(std::move(decl));
    }
    return result;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

const TensorDecl* Find(const std::vector<TensorDecl>& decls, const std::string& name)
{
    for (const TensorDecl& d : decls)
        if (d.name == name) return &d;
    return nullptr;
}

std::string CheckTensor(const TensorDecl* decl, const char* what, const std::string& name,
                        ONNXTensorElementDataType type, size_t rank)
{
    if (!decl) return std::string("the model has no ") + what + " '" + name + "'";
    if (decl->type != type) return std::string("the ") + what + " '" + name + "' has the wrong element type";
    if (decl->shape.size() != rank)
        return std::string("the ") + what + " '" + name + "' has rank " + std::to_string(decl->shape.size()) +
               " instead of " + std::to_string(rank);
    return {};
}

// ONNX Runtime's own messages do not always say which file they are about ("Invalid fd was supplied").
Ort::Session OpenSession(Ort::Env& env, const PString& path, const Ort::SessionOptions& options,
                         const char* role)
{
    try
    {
        return Ort::Session(env, path.String(), options);
    }
    catch (const Ort::Exception& e)
    {
        throw std::runtime_error(std::string(role) + ": cannot load '" + std::string(path.View()) +
                                 "': " + e.what());
    }
}

} // namespace

std::string CheckMIDIGenModel(const Ort::Session& session, bool isBase)
{
    const std::vector<TensorDecl> inputs = Declared(session, true);
    const std::vector<TensorDecl> outputs = Declared(session, false);
    const MIDITokenizer tokenizer;
    std::string problem;
    // Every other name would stop the run at binding time; say so before any generation starts.
    for (const TensorDecl& in : inputs)
    {
        if (StartsWith(in.name, "past_key_values"))
        {
            if (in.shape.size() != 4 || in.shape[1] <= 0 || in.shape[3] <= 0)
                return "the cache input '" + in.name + "' needs four dimensions with fixed heads and depth";
            const std::string present = "present" + in.name.substr(15);
            if (!Find(outputs, present))
                return "the cache input '" + in.name + "' has no output '" + present + "'";
        }
        else if (in.name != "x" && (isBase || in.name != "hidden"))
            return "the model has an unexpected input '" + in.name + "'";
    }
    for (const TensorDecl& out : outputs)
        if (StartsWith(out.name, "present") &&
            (out.shape.size() != 4 || out.shape[1] <= 0 || out.shape[3] <= 0))
            return "the cache output '" + out.name + "' needs four dimensions with fixed heads and depth";
    if (isBase)
    {
        if (!(problem = CheckTensor(Find(inputs, "x"), "input", "x", ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, 3))
                 .empty())
            return problem;
        if (outputs.empty()) return "the model has no outputs";
        if (!(problem =
                  CheckTensor(&outputs[0], "output", outputs[0].name, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, 3))
                 .empty())
            return problem;
        if (outputs[0].shape[2] <= 0)
            return "the hidden size of '" + outputs[0].name + "' is not a fixed number";
        for (size_t i = 1; i < outputs.size(); ++i)
            if (!StartsWith(outputs[i].name, "present"))
                return "the model has an unexpected output '" + outputs[i].name + "'";
    }
    else
    {
        if (!(problem = CheckTensor(Find(inputs, "x"), "input", "x", ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, 2))
                 .empty())
            return problem;
        if (!(problem = CheckTensor(Find(inputs, "hidden"), "input", "hidden",
                                    ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, 3))
                 .empty())
            return problem;
        const TensorDecl* y = Find(outputs, "y");
        if (!(problem = CheckTensor(y, "output", "y", ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, 3)).empty())
            return problem;
        if (y->shape[2] != tokenizer.vocab_size)
            return "the output 'y' does not have " + std::to_string(tokenizer.vocab_size) + " logits";
        for (const TensorDecl& out : outputs)
            if (out.name != "y" && !StartsWith(out.name, "present"))
                return "the model has an unexpected output '" + out.name + "'";
    }
    return {};
}

MIDIGenModels::MIDIGenModels()
{
    gLiveModels.fetch_add(1, std::memory_order_acq_rel);
}

MIDIGenModels::~MIDIGenModels()
{
    // Released before the count drops, so that a count of zero means nothing of ONNX Runtime's is left; the
    // sessions go before the environment they were created in.
    token = Ort::Session(nullptr);
    base = Ort::Session(nullptr);
    options = Ort::SessionOptions(nullptr);
    memory = Ort::MemoryInfo(nullptr);
    env = Ort::Env(nullptr);
    gLiveModels.fetch_sub(1, std::memory_order_acq_rel);
}

MIDIGenModels* LoadMIDIGenModels(const PString& basePath, const PString& tokenPath,
                                 const MIDIGenProgress& progress)
{
    {
        std::lock_guard guard(Owner().lock);
        if (gEnded.load()) throw std::runtime_error(kMIDIGenModelsEnded);
    }
    auto models = std::make_shared<MIDIGenModels>();
    models->options.SetIntraOpNumThreads(1);
    if (progress) progress("Loading models...", 0.5f);
    models->base = OpenSession(models->env, basePath, models->options, "model1.ort");
    if (std::string problem = CheckMIDIGenModel(models->base, true); !problem.empty())
        throw std::runtime_error("model1.ort: " + problem);
    if (progress) progress("Loading models...", 1.0f);
    models->token = OpenSession(models->env, tokenPath, models->options, "model2.ort");
    if (std::string problem = CheckMIDIGenModel(models->token, false); !problem.empty())
        throw std::runtime_error("model2.ort: " + problem);
    std::shared_ptr<MIDIGenModels> replaced;
    std::lock_guard guard(Owner().lock);
    // The end came while the files loaded: the new instance goes here, and the end waits for that.
    if (gEnded.load()) throw std::runtime_error(kMIDIGenModelsEnded);
    replaced = std::exchange(Owner().models, models);
    return models.get();
}

void UnloadMIDIGenModels()
{
    std::shared_ptr<MIDIGenModels> models;
    {
        std::lock_guard guard(Owner().lock);
        models = std::move(Owner().models);
    }
    // Released outside the lock: freeing the sessions takes a while.
}

MIDIGenModels* LoadedMIDIGenModels()
{
    std::lock_guard guard(Owner().lock);
    return Owner().models.get();
}

std::shared_ptr<MIDIGenModels> HoldMIDIGenModels()
{
    std::lock_guard guard(Owner().lock);
    return Owner().models;
}

void EndMIDIGenModels()
{
    std::shared_ptr<MIDIGenModels> models;
    {
        std::lock_guard guard(Owner().lock);
        // Before the models leave the owner: whoever finds none loaded finds a generation on them stopping.
        gEnded.store(true);
        models = std::move(Owner().models);
    }
    models.reset();
    // A generation still holding models (these, or older ones an unload left to it) lets go at its next
    // event, a load in progress when its files are read; nothing of ONNX Runtime's may be left to a later
    // owner.
    while (gLiveModels.load(std::memory_order_acquire) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void ReopenMIDIGenModels()
{
    std::lock_guard guard(Owner().lock);
    gEnded.store(false);
}

bool MIDIGenModelsEnded()
{
    return gEnded.load();
}

int32_t LiveMIDIGenModels()
{
    return gLiveModels.load(std::memory_order_acquire);
}
