#pragma once

#include <tesseract/baseapi.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// A model the engines share, one at a time, under its lock: the Chinese one alone, for the
// few words the page read as doubtful Latin, and the English one alone, for lines without
// Chinese. Each model costs megabytes, and time to load again after a release, so there is
// one of each.
struct SharedModel {
    std::mutex mutex;
    std::unique_ptr<tesseract::TessBaseAPI> api;
    ~SharedModel();
};

// One engine of the pool: the Chinese and English model for the page, and the models it
// shares with the others.
struct RecognitionEngine {
    std::unique_ptr<tesseract::TessBaseAPI> mixed;
    SharedModel *latin = nullptr;
    SharedModel *chinese = nullptr;

    ~RecognitionEngine();
};

// Engines that start on threads of their own and then take the jobs (the bands of a
// picture) as they come. Nothing but the engines and the jobs they are handed is touched
// there.
class RecognitionEnginePool
{
public:
    using Job = std::function<void(RecognitionEngine &)>;

    RecognitionEnginePool(int size, tesseract::PageSegMode mode);
    ~RecognitionEnginePool();

    // Waits until every engine has started or failed; false when none runs.
    bool waitUntilStarted();
    // Waits until some engine runs, or every one failed; false when none runs.
    bool waitUntilOneRuns();
    // Every engine has tried to start and none runs: the pool will never read.
    bool failed();
    int running();
    // Runs every job on some engine and returns when all have run. Once stop is requested,
    // the jobs no engine has begun are dropped and the call returns at once, while those
    // under way end on their engines: a job that can be stopped must own what it touches.
    void run(std::vector<Job> jobs, std::stop_token stop = {});

private:
    // The jobs of one call of run() not yet done, under m_mutex.
    struct Batch {
        size_t pending = 0;
    };
    struct Queued {
        Job job;
        std::shared_ptr<Batch> batch;
    };

    void work(tesseract::PageSegMode mode, bool first);

    tesseract::TessBaseAPI m_quiet;
    SharedModel m_latin;
    SharedModel m_chinese;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Queued> m_queue;
    int m_starting = 0;
    int m_running = 0;
    bool m_sharedLoaded = false;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
