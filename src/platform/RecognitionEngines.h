#pragma once

#include <tesseract/baseapi.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The Chinese model alone, for the few words the page read as doubtful Latin. Each model
// costs tens of megabytes, so the engines share this one.
struct SharedChineseModel {
    std::mutex mutex;
    std::unique_ptr<tesseract::TessBaseAPI> api;
    ~SharedChineseModel();
};

// One engine of the pool: the Chinese and English model for the page, and the English one
// alone for lines without Chinese.
struct RecognitionEngine {
    std::unique_ptr<tesseract::TessBaseAPI> mixed;
    std::unique_ptr<tesseract::TessBaseAPI> latin;
    SharedChineseModel *chinese = nullptr;

    ~RecognitionEngine();
    bool start(tesseract::PageSegMode mode);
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
    int running();
    // Runs every job on some engine and returns when all have run.
    void run(std::vector<Job> jobs);

private:
    void work(tesseract::PageSegMode mode, bool startsSharedChinese);

    tesseract::TessBaseAPI m_quiet;
    SharedChineseModel m_chinese;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_queue;
    int m_pending = 0;
    int m_starting = 0;
    int m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
