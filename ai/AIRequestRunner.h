#pragma once

#include <atomic>
#include <functional>
#include <memory>

class AIHelper;

// Runs chat requests off the window thread. A request is a job that calls the blocking methods of the
// helper on a worker; its results reach the window thread through Post, which hands them to the deliver
// function (the editor's main-thread queue). Cancel ends the transfer under way and drops every result of
// that request not yet delivered, so a late reply never lands in a window that gave up on it.
class AIRequestRunner
{
public:
    using Deliver = std::function<void(std::function<void()>)>;
    // Post(call): call runs on the window thread, unless the request was cancelled by then.
    using Post = std::function<void(std::function<void()>)>;
    using Job = std::function<void(AIHelper& helper, const Post& post)>;

    AIRequestRunner(AIHelper& helper, Deliver deliver);
    // Cancels what runs; the worker finishes on its own and touches nothing of the runner.
    ~AIRequestRunner();
    AIRequestRunner(const AIRequestRunner&) = delete;
    AIRequestRunner& operator=(const AIRequestRunner&) = delete;

    // Starts the job on a worker. False while another request runs (the helper serves one at a time) or when
    // no thread could be made.
    bool Start(Job job);
    void Cancel();
    bool IsBusy() const;

private:
    struct Shared;
    AIHelper& fHelper;
    std::shared_ptr<Shared> fShared;
};
