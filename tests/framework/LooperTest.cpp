/*
 * Runs PLooper objects on real threads and checks posting, dispatch order, handlers, quitting and
 * locking. A typical test registers handlers that write to a Log, posts messages, calls Drain to
 * let the looper catch up, and then compares the log. PEvent objects fix the order between threads
 * where timing would otherwise decide the result. Quit deletes a looper unless it is the one named
 * "APP", so the tests leave the pointer alone after quitting any other.
 */
#include "framework/MessageTarget.h"
#include "framework/PEvent.h"
#include "framework/PLooper.h"
#include "framework/PThread.h"
#include "platform/os/OsThread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace looper_test
{

using vq::os::OsThread;

namespace
{

constexpr uint32_t kCodeA = FourCC("aaaa");
constexpr uint32_t kCodeB = FourCC("bbbb");
constexpr uint32_t kCodeC = FourCC("cccc");

// What handlers saw, in order, with the thread they ran on.
struct Log
{
    std::mutex mutex;
    std::vector<std::string> entries;
    std::vector<uint32_t> threads;

    // Entry and thread id are added under one lock, so the same index in both vectors describes
    // the same call.
    void Add(std::string entry)
    {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
        threads.push_back(OsThread::CurrentThreadId());
    }
    // Returns a copy made under the mutex, so a test can compare it while the looper thread is
    // still able to add entries.
    std::vector<std::string> Entries()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
};

// A handler record's data: logs under a label and answers as told.
struct Handler
{
    Log* log;
    std::string label;
    bool result;

    // Static, so it can be registered as a plain function with the Handler as its data pointer. A
    // message without an "n" entry logs 0, which is why some tests expect "base:0" or "asked:0".
    // The result decides whether the search goes on: true ends it, false lets the next handler be
    // asked.
    static bool Call(void* data, PMessage* message)
    {
        auto* self = static_cast<Handler*>(data);
        self->log->Add(self->label + ":" + std::to_string(message->GetInt32("n")));
        return self->result;
    }
};

// Reports its destruction, to show that Quit deleted the looper.
class ProbeLooper : public PLooper
{
public:
    ProbeLooper(const char* name, std::atomic<bool>* destroyed, PEvent* destroyedEvent = nullptr)
        : PLooper(name), fDestroyed(destroyed), fDestroyedEvent(destroyedEvent)
    {
    }
    ~ProbeLooper() override
    {
        *fDestroyed = true;
        if (fDestroyedEvent != nullptr) fDestroyedEvent->Signal();
    }

    void BindLockToThread(uint32_t threadId) override
    {
        // The base class binds first and the signal follows, so whoever waits on `bound` knows
        // that the lock already refuses other threads.
        PLooper::BindLockToThread(threadId);
        bound.Signal();
    }

    PEvent bound;

private:
    std::atomic<bool>* fDestroyed;
    PEvent* fDestroyedEvent;
};

// Waits until everything posted so far has been dispatched.
void Drain(PLooper* looper)
{
    PEvent drained;
    // The lambda joins the end of the queue, so its signal comes after the dispatch of everything
    // queued earlier. Messages that those dispatches post may land behind it and then need a
    // second Drain. The looper must be running and the caller must be on another thread, or the
    // wait never ends.
    looper->PostLambda(
        [&](PMessage*, void*)
        {
            drained.Signal();
            return true;
        });
    drained.Wait();
}

PMessage Numbered(uint32_t code, int32_t n)
{
    PMessage message(code);
    message.AddInt32("n", n);
    return message;
}

} // namespace

TEST(PLooper, NamesAreCutTo63Characters)
{
    const std::string longName(80, 'x');
    PLooper* looper = new PLooper(longName.c_str());
    // Of the 80 characters, the first 63 are kept.
    EXPECT_EQ(std::string(looper->Name()), longName.substr(0, 63));
    looper->Quit();

    looper = new PLooper(nullptr);
    EXPECT_STREQ(looper->Name(), "unnamed looper");
    looper->Quit(); // never ran: deletes itself without waiting for anything
}

TEST(PLooper, RunStartsOneThread)
{
    PLooper* looper = new PLooper("runner");
    EXPECT_FALSE(looper->IsRunning());
    const uint32_t id = looper->Run();
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, thread_code::kFailedThreadId);
    EXPECT_EQ(looper->ThreadId(), id);
    EXPECT_TRUE(looper->IsRunning());
    // A second Run starts nothing and returns 0, which is never the id of a running looper's
    // thread here.
    EXPECT_EQ(looper->Run(), 0u);
    looper->Quit();
}

TEST(PLooper, DispatchesInPostingOrderOnItsThread)
{
    Log log;
    Handler handler{&log, "h", true};
    PLooper* looper = new PLooper("order");
    looper->AddHandler(kCodeA, Handler::Call, &handler);
    // Posted before Run: they wait in the queue.
    for (int32_t n = 0; n < 50; ++n)
    {
        PMessage message = Numbered(kCodeA, n);
        looper->PostMessage(&message);
    }
    looper->Run();
    for (int32_t n = 50; n < 100; ++n)
        looper->PostMessage(Numbered(kCodeA, n));
    Drain(looper);

    const std::vector<std::string> entries = log.Entries();
    // The message posted by Drain does not reach the handler, so the log holds exactly the 100
    // numbered ones.
    ASSERT_EQ(entries.size(), 100u);
    for (int32_t n = 0; n < 100; ++n)
        EXPECT_EQ(entries[size_t(n)], "h:" + std::to_string(n));
    for (uint32_t thread : log.threads)
        EXPECT_EQ(thread, looper->ThreadId());
    looper->Quit();
}

TEST(PLooper, PostingCopiesTheMessage)
{
    Log log;
    Handler handler{&log, "h", true};
    PLooper* looper = new PLooper("copy");
    looper->AddHandler(kCodeA, Handler::Call, &handler);
    {
        PMessage message = Numbered(kCodeA, 1);
        looper->PostMessage(&message);
        // The looper is not running yet, so the message is still queued when the original changes
        // to 2 and goes out of scope. Logging 1 shows that the queue holds its own copy.
        message.SetInt32("n", 2);
    }
    // A null message is reported with -1 and adds nothing to the log.
    EXPECT_EQ(looper->PostMessage(static_cast<const PMessage*>(nullptr)), -1);
    looper->Run();
    Drain(looper);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"h:1"});
    looper->Quit();
}

TEST(PLooper, MessagePostedFromAHandlerRunsAfterTheCurrentOne)
{
    Log log;
    PLooper* looper = new PLooper("repost");
    struct Context
    {
        Log* log;
        PLooper* looper;
    } context{&log, looper};
    // Handlers are function pointers, so this lambda cannot capture; the log and the looper reach
    // it through the data pointer.
    looper->AddHandler(
        kCodeA,
        [](void* data, PMessage*)
        {
            auto* c = static_cast<Context*>(data);
            c->log->Add("a-begin");
            c->looper->PostMessage(kCodeB);
            c->log->Add("a-end");
            return true;
        },
        &context);
    // The comma operator runs Add, which returns nothing, and then yields true as the handler's
    // result.
    looper->AddHandler(
        kCodeB, [](void* data, PMessage*) { return static_cast<Context*>(data)->log->Add("b"), true; },
        &context);
    looper->AddHandler(
        kCodeC, [](void* data, PMessage*) { return static_cast<Context*>(data)->log->Add("c"), true; },
        &context);
    looper->PostMessage(kCodeA);
    looper->PostMessage(kCodeC);
    looper->Run();
    Drain(looper); // by now "b" is queued
    // The queue starts as A, C. While A runs it appends B, which lands behind C and perhaps behind
    // the first Drain's message as well. The first Drain therefore guarantees only that B is
    // queued, and the second that it has run.
    Drain(looper);
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"a-begin", "a-end", "c", "b"}));
    looper->Quit();
}

TEST(PLooper, NewestHandlerIsAskedFirst)
{
    Log log;
    Handler any{&log, "any", true};
    Handler declines{&log, "declines", false};
    Handler takes{&log, "takes", true};
    PLooper* looper = new PLooper("handlers");
    // Registered first, so it is asked last, although it matches every code.
    looper->AddHandler(looper_code::kAnyCode, Handler::Call, &any);
    looper->AddHandler(kCodeA, Handler::Call, &declines);
    // Were the duplicate kept, message 1 would log "declines:1" twice.
    looper->AddHandler(kCodeA, Handler::Call, &declines); // the same triple again: not added
    // Uses the data of `takes`, so a wrongly accepted entry would be the newest one for this code
    // when message 1 arrives.
    looper->AddHandler(kCodeA, nullptr, &takes);          // no function: never called
    looper->Run();

    looper->PostMessage(Numbered(kCodeA, 1)); // declines, then the catch-all
    looper->PostMessage(Numbered(kCodeB, 2)); // only the catch-all
    Drain(looper);
    looper->AddHandler(kCodeA, Handler::Call, &takes);
    looper->PostMessage(Numbered(kCodeA, 3)); // the newest takes it: nobody else is asked
    Drain(looper);

    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"declines:1", "any:1", "any:2", "takes:3"}));
    looper->Quit();
}

TEST(PLooper, MessageCallbacksComeBeforeHandlers)
{
    Log log;
    Handler registered{&log, "registered", true};
    Handler callbackDeclines{&log, "callback", false};
    Handler callbackTakes{&log, "callback", true};
    PLooper* looper = new PLooper("callbacks");
    looper->AddHandler(looper_code::kAnyCode, Handler::Call, &registered);
    looper->Run();

    auto post = [&](int32_t n, bool handlerResult, Handler* callback)
    {
        PMessage message = Numbered(kCodeA, n);
        // The lambda receives the message's callback_data as its own data argument. Messages 1 to
        // 3 therefore log "+data", while message 4, posted with no callback, does not.
        message.handler = [&log, handlerResult](PMessage* m, void* data)
        {
            log.Add("handler:" + std::to_string(m->GetInt32("n")) + (data == nullptr ? "" : "+data"));
            return handlerResult;
        };
        // A message carries up to two functions of its own. The handler is asked first, then the
        // callback, and the looper's registered handlers only if both decline or are absent.
        // Message 3 passes through all three stages, while message 1 stops at the first.
        message.callback = callback != nullptr ? Handler::Call : nullptr;
        message.callback_data = callback;
        looper->PostMessage(&message);
    };
    post(1, true, &callbackTakes);     // the handler deals with it
    post(2, false, &callbackTakes);    // handler, then callback
    post(3, false, &callbackDeclines); // handler, callback, then the registered handlers
    post(4, false, nullptr);
    Drain(looper);

    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{"handler:1+data", "handler:2+data", "callback:2", "handler:3+data",
                                        "callback:3", "registered:3", "handler:4", "registered:4"}));
    looper->Quit();
}

TEST(PLooper, PostedCallbackCarriesThePath)
{
    PLooper* looper = new PLooper("path");
    looper->Run();
    struct Seen
    {
        std::string file;
        uint32_t what = 0;
        PEvent done;
    } seen;
    looper->PostMessage(
        kCodeB,
        [](void* data, PMessage* message)
        {
            auto* s = static_cast<Seen*>(data);
            // The path given to PostMessage arrives as the string entry "file".
            s->file = message->GetString("file");
            s->what = message->what;
            // Signalled last, because the test thread reads `file` and `what` as soon as it wakes.
            s->done.Signal();
            return true;
        },
        &seen, "/tmp/song.vq");
    seen.done.Wait();
    EXPECT_EQ(seen.file, "/tmp/song.vq");
    EXPECT_EQ(seen.what, kCodeB);
    looper->Quit();
}

TEST(PLooper, TargetGetsTheMessageAndHandlersDoNot)
{
    // The context module installs the delivery; here a stand-in receiver plays the context.
    struct Receiver
    {
        Log* log;
    };
    Log log;
    Receiver receiver{&log};
    // The delivery function is shared by the whole process, so the previous one is kept and put
    // back at the end.
    const MessageTargetDelivery previous = SetMessageTargetDelivery(
        [](Context* target, PMessage* message)
        {
            // The Context pointer is only a carrier here: it is cast back to the Receiver it was
            // made from and never used as a Context.
            auto* r = reinterpret_cast<Receiver*>(target);
            r->log->Add("target:" + std::to_string(message->what == kCodeC));
            // Even with false returned, the registered catch-all is not asked: the log has no
            // "registered" entry for this message.
            return false;
        });

    Handler registered{&log, "registered", true};
    PLooper* looper = new PLooper("target");
    looper->AddHandler(looper_code::kAnyCode, Handler::Call, &registered);
    looper->Run();
    looper->PostMessage(kCodeC, reinterpret_cast<Context*>(&receiver));
    // The cast selects the overload that takes a target, so this tests a null target rather than a
    // post without one.
    looper->PostMessage(kCodeA, static_cast<Context*>(nullptr)); // no target: an ordinary message
    Drain(looper);
    looper->Quit();
    // Restored only after Quit has ended the looper thread, so no dispatch can be using the
    // delivery while it is swapped.
    SetMessageTargetDelivery(previous);

    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"target:1", "registered:0"}));
}

TEST(PLooper, SpecMessagesCarryTheirFields)
{
    PLooper* looper = new PLooper("specs");
    looper->Run();
    struct Seen
    {
        PMessage message;
        PEvent done;
    } seen;
    looper->AddHandler(
        kCodeA,
        [](void* data, PMessage* message)
        {
            auto* s = static_cast<Seen*>(data);
            s->message = *message;
            s->done.Signal();
            return true;
        },
        &seen);
    // The text before the colon gives the type and the text after it the entry name: "i32:message"
    // is read back with GetInt32("message").
    looper->PostMessage(kCodeA, {{"i32:message", 42}, {"s:path", "a.mid"}, {"p:looper", looper}});
    seen.done.Wait();
    EXPECT_EQ(seen.message.GetInt32("message"), 42);
    EXPECT_STREQ(seen.message.GetString("path"), "a.mid");
    EXPECT_EQ(seen.message.GetPointer("looper"), looper);
    looper->Quit();
}

TEST(PLooper, FlatBlocksAreReadOnTheLooperThread)
{
    Log log;
    Handler handler{&log, "flat", true};
    PLooper* looper = new PLooper("flat");
    looper->AddHandler(kCodeA, Handler::Call, &handler);
    looper->Run();

    const std::vector<uint8_t> block = Numbered(kCodeA, 9).Flattened();
    ASSERT_FALSE(block.empty());
    const uint8_t garbage[] = {'n', 'o', 't', ' ', 'a', ' ', 'm', 's', 'g', 0, 0, 0};
    looper->PostFlattened(garbage);                                  // dropped
    // Dropping the last six bytes leaves a valid beginning with an incomplete end. Neither bad
    // block may reach the handler or stop the looper, so the log holds only "flat:9" from the
    // intact block.
    looper->PostFlattened(std::span(block).first(block.size() - 6)); // truncated: dropped
    looper->PostFlattened(block);
    Drain(looper);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"flat:9"});
    looper->Quit();
}

TEST(PLooper, SubclassSeesMessagesFirstAndPassesOnTheRest)
{
    class Window : public PLooper
    {
    public:
        explicit Window(Log* log) : PLooper("window"), fLog(log) {}
        bool DispatchMessage(PMessage* message) override
        {
            if (message->what == kCodeB)
            {
                fLog->Add("window");
                // Returning without calling the base class keeps the message from the registered
                // handlers, even from the catch-all. Other codes go on to the base class, which
                // searches them as usual.
                return false;
            }
            return PLooper::DispatchMessage(message);
        }

    private:
        Log* fLog;
    };
    Log log;
    Handler handler{&log, "base", true};
    PLooper* window = new Window(&log);
    window->AddHandler(looper_code::kAnyCode, Handler::Call, &handler);
    window->Run();
    window->PostMessage(kCodeB);
    window->PostMessage(kCodeA);
    Drain(window);
    window->Quit();
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"window", "base:0"}));
}

// Quit rules.

TEST(PLooperQuit, RequestWithQuitFalseIsIgnoredWithoutAskingHandlers)
{
    Log log;
    Handler agrees{&log, "asked", true};
    Handler handler{&log, "after", true};
    std::atomic<bool> destroyed{false};
    PLooper* looper = new ProbeLooper("refuser", &destroyed);
    looper->AddHandler(looper_code::kQuitRequest, Handler::Call, &agrees);
    looper->AddHandler(kCodeA, Handler::Call, &handler);
    looper->Run();

    PMessage request(looper_code::kQuitRequest);
    // An explicit false settles the matter before any handler is asked. The handler registered for
    // the request would agree, so a looper that consulted it would log "asked" and quit.
    request.AddBool("quit", false);
    looper->PostMessage(&request);
    looper->PostMessage(Numbered(kCodeA, 1));
    Drain(looper);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"after:1"});
    EXPECT_FALSE(destroyed);
    looper->Quit();
    EXPECT_TRUE(destroyed);
}

TEST(PLooperQuit, HandlerThatRefusesKeepsTheLooperRunning)
{
    Log log;
    Handler refuses{&log, "asked", false};
    Handler handler{&log, "after", true};
    std::atomic<bool> destroyed{false};
    PLooper* looper = new ProbeLooper("refuser", &destroyed);
    looper->AddHandler(looper_code::kQuitRequest, Handler::Call, &refuses);
    looper->AddHandler(kCodeA, Handler::Call, &handler);
    looper->Run();

    // With no "quit" entry the handlers decide, and one that returns false keeps the looper alive.
    // Message 1, queued behind the request, is then dispatched as usual.
    looper->PostMessage(looper_code::kQuitRequest);
    looper->PostMessage(Numbered(kCodeA, 1));
    Drain(looper);
    // The handler is asked with a fresh, empty request.
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"asked:0", "after:1"}));
    EXPECT_FALSE(destroyed);
    looper->Quit();
}

TEST(PLooperQuit, GrantedRequestEndsTheLooperOnItsThread)
{
    struct Case
    {
        const char* label;
        int quitEntry; // -1: none
        bool handler;  // a '_QRQ' handler that would refuse
    };
    const Case cases[] = {
        {"no entry, no handler", -1, false},
        {"quit = true is not asked", 1, true},
    };
    for (const Case& c : cases)
    {
        Log log;
        Handler refuses{&log, "asked", false};
        Handler after{&log, "after", true};
        std::atomic<bool> destroyed{false};
        PEvent destroyedEvent;
        PLooper* looper = new ProbeLooper("granted", &destroyed, &destroyedEvent);
        if (c.handler) looper->AddHandler(looper_code::kQuitRequest, Handler::Call, &refuses);
        looper->AddHandler(kCodeA, Handler::Call, &after);

        PMessage request(looper_code::kQuitRequest);
        // For -1 the entry is left out altogether, which is different from a stored false: the
        // first case quits because nobody objects, the second because true overrides the refusing
        // handler.
        if (c.quitEntry >= 0) request.AddBool("quit", c.quitEntry != 0);
        looper->PostMessage(&request);
        looper->PostMessage(Numbered(kCodeA, 1)); // behind the request: never dispatched
        // Run comes after both posts, so the request is certain to be ahead of message 1. From
        // here on the looper may delete itself at any moment, so neither Drain nor Quit may be
        // called on it and the event is the only thing left to wait for.
        looper->Run();

        destroyedEvent.Wait(); // the looper deleted itself on its own thread
        EXPECT_TRUE(log.Entries().empty()) << c.label;
    }
}

TEST(PLooperQuit, QuitFromAnotherThreadWaitsForTheDispatchAndTheThread)
{
    // Set by a thread-local object of the looper thread, destroyed as that thread ends.
    static std::atomic<bool> threadEnded;
    // The static keeps its value between runs of the test in one process, so it is reset here. It
    // is static so that the local struct's destructor can reach it.
    threadEnded = false;
    struct EndOfThread
    {
        ~EndOfThread() { threadEnded = true; }
    };

    Log log;
    struct Blocker
    {
        Log* log;
        PEvent started;
        PEvent release;
    } blocker{&log, {}, {}};
    std::atomic<bool> destroyed{false};
    auto* looper = new ProbeLooper("quitter", &destroyed);
    looper->AddHandler(
        kCodeA,
        [](void* data, PMessage* message)
        {
            // Constructed when the handler first runs on the looper thread and destroyed when that
            // thread exits, which sets threadEnded.
            thread_local EndOfThread marker;
            (void)marker;
            auto* b = static_cast<Blocker*>(data);
            b->log->Add("a:" + std::to_string(message->GetInt32("n")));
            if (message->GetInt32("n") == 1)
            {
                // Message 1 stays inside its dispatch until released, so messages 2 and 3 are
                // certain to be still queued when Quit begins.
                b->started.Signal();
                b->release.Wait();
            }
            return true;
        },
        &blocker);
    looper->Run();
    looper->PostMessage(Numbered(kCodeA, 1));
    blocker.started.Wait();
    looper->PostMessage(Numbered(kCodeA, 2));
    looper->PostMessage(Numbered(kCodeA, 3));

    // The dispatch in progress is let go once Quit has bound the looper lock to this thread.
    std::thread releaser(
        [&]
        {
            // A separate thread has to do this because Quit blocks the test thread until the
            // dispatch is over. Releasing before the lock is bound would let the looper go on to
            // message 2, and "a:2" could appear in the log.
            looper->bound.Wait();
            blocker.release.Signal();
        });
    looper->Quit();
    releaser.join();

    // Quit returns only after the thread has exited and the object is gone, so both flags can be
    // checked without further waiting.
    EXPECT_TRUE(threadEnded);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"a:1"});
}

TEST(PLooperQuit, ApplicationLooperSurvivesQuit)
{
    Log log;
    Handler handler{&log, "h", true};
    std::atomic<bool> destroyed{false};
    // With this name Quit stops the thread but leaves the object to its owner, who must delete it.
    // That is why the test may go on using the pointer after Quit.
    PLooper* app = new ProbeLooper("APP", &destroyed);
    app->AddHandler(kCodeA, Handler::Call, &handler);
    app->Run();
    app->PostMessage(Numbered(kCodeA, 1));
    Drain(app);
    EXPECT_EQ(app->Quit(), 0);
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(app->IsQuitting());
    // The lock stays refused after Quit, even to the thread that called it.
    EXPECT_FALSE(app->Lock());
    EXPECT_EQ(app->Quit(), 0); // a second Quit does nothing

    // Posted after Quit: queued, never dispatched.
    app->PostMessage(Numbered(kCodeA, 2));
    // Posting to a stopped looper still queues the message, but no thread is left to dispatch it,
    // so "h:2" never appears.
    EXPECT_GE(app->CountQueued(), 1);
    delete app;
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"h:1"});
}

TEST(PLooperQuit, GrantedRequestLeavesTheApplicationLooperToItsOwner)
{
    std::atomic<bool> destroyed{false};
    Log log;
    Handler handler{&log, "h", true};
    PLooper* app = new ProbeLooper("APP", &destroyed);
    app->AddHandler(kCodeA, Handler::Call, &handler);
    app->Run();
    PMessage request(looper_code::kQuitRequest);
    request.AddBool("quit", true);
    app->PostMessage(&request);
    app->PostMessage(Numbered(kCodeA, 1));
    // Without this wait the owner's Quit could run before the looper had reached the request, and
    // the test would then cover only an ordinary Quit. `bound` belongs to ProbeLooper, hence the
    // cast.
    static_cast<ProbeLooper*>(app)->bound.Wait(); // the request is being granted

    // The owner's Quit waits for the looper thread to end; then the object is the owner's to delete.
    EXPECT_EQ(app->Quit(), 0);
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(app->IsQuitting());
    delete app;
    EXPECT_TRUE(destroyed);
    // Message 1 was queued behind the granted request and is discarded, as with any other looper.
    EXPECT_TRUE(log.Entries().empty());
}

TEST(PLooperQuit, DeletingARunningLooperStopsItsThread)
{
    static std::atomic<bool> threadEnded;
    threadEnded = false;
    struct EndOfThread
    {
        ~EndOfThread() { threadEnded = true; }
    };

    PLooper* looper = new PLooper("deleted");
    looper->Run();
    looper->PostLambda(
        [](PMessage*, void*)
        {
            thread_local EndOfThread marker;
            (void)marker;
            return true;
        });
    // Ensures that the lambda has run and created the thread-local marker. Without it the thread
    // could end with no marker to set the flag.
    Drain(looper);
    delete looper; // no Quit: the destructor stops the thread and waits for it
    EXPECT_TRUE(threadEnded);
}

TEST(PLooperLock, OtherThreadsShareTheLooperLock)
{
    PLooper* looper = new PLooper("shared");
    looper->Run();
    ASSERT_TRUE(looper->Lock());
    looper->Unlock();

    // Bound to the looper's own thread: everyone else is refused, and the looper still dispatches.
    looper->BindLockToThread(looper->ThreadId());
    EXPECT_FALSE(looper->Lock());
    Drain(looper);
    // Binding to thread 0 lifts the restriction, and any thread may lock again.
    looper->BindLockToThread(0);
    ASSERT_TRUE(looper->Lock());
    looper->Unlock();

    looper->Quit();
}

TEST(PLooperLock, MessagesAreDroppedWhileTheLockIsBoundToAnotherThread)
{
    // Reports every Lock attempt of the looper thread.
    class LockWatcher : public PLooper
    {
    public:
        LockWatcher() : PLooper("watched") {}
        bool Lock() override
        {
            // The looper thread takes the lock through this virtual method before it dispatches a
            // message. Attempts by other threads pass through unrecorded. The result is stored
            // before the signal, so the waiting test sees it.
            const bool locked = PLooper::Lock();
            if (OsThread::CurrentThreadId() == ThreadId())
            {
                results.push_back(locked);
                attempted.Signal();
            }
            return locked;
        }
        std::vector<bool> results; // written on the looper thread, read after `attempted`
        PEvent attempted;
    };

    Log log;
    Handler handler{&log, "h", true};
    auto* looper = new LockWatcher;
    looper->AddHandler(kCodeA, Handler::Call, &handler);
    looper->Run();
    looper->BindLockToThread(OsThread::CurrentThreadId());
    looper->PostMessage(Numbered(kCodeA, 1));
    // The first attempt must be over before the binding is lifted, or message 1 might find the
    // lock free and be dispatched. A refused message is dropped and not retried, so "h:1" is
    // missing from the log even after the lock is free again.
    looper->attempted.Wait();
    looper->BindLockToThread(0);
    looper->PostMessage(Numbered(kCodeA, 2));
    looper->attempted.Wait();
    // Checked before Drain, whose own message would make the looper lock once more and add a third
    // result.
    EXPECT_EQ(looper->results, (std::vector<bool>{false, true}));
    Drain(looper);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"h:2"});
    looper->Quit();
}
} // namespace looper_test
