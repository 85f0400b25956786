#include "platform/RecognitionEngines.h"

#include <dlfcn.h>

#include <string>

namespace {

std::unique_ptr<tesseract::TessBaseAPI> startedApi(const char *language, tesseract::PageSegMode mode)
{
    const std::vector<std::string> names{"tessedit_do_invert"};
    const std::vector<std::string> values{"0"};
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, language, tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0)
        return nullptr;
    api->SetPageSegMode(mode);
    return api;
}

void end(std::unique_ptr<tesseract::TessBaseAPI> &api)
{
    if (api)
        api->End();
    api.reset();
}

} // namespace

SharedModel::~SharedModel()
{
    end(api);
}

RecognitionEngine::~RecognitionEngine()
{
    end(mixed);
}

RecognitionEnginePool::RecognitionEnginePool(int size, tesseract::PageSegMode mode)
    : m_starting(size)
{
    // The debug file is one setting for the whole library: it is set here, once, before
    // any engine starts, so that not even the start-up chatter reaches the terminal and no
    // two threads ever write it.
    m_quiet.SetVariable("debug_file", "/dev/null");
    for (int i = 0; i < size; ++i)
        m_threads.emplace_back([this, mode, i] { work(mode, i == 0); });
}

RecognitionEnginePool::~RecognitionEnginePool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

bool RecognitionEnginePool::waitUntilStarted()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_starting == 0; });
    return m_running > 0;
}

bool RecognitionEnginePool::waitUntilOneRuns()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_running > 0 || m_starting == 0; });
    return m_running > 0;
}

bool RecognitionEnginePool::failed()
{
    std::lock_guard lock(m_mutex);
    return m_starting == 0 && m_running == 0;
}

int RecognitionEnginePool::running()
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void RecognitionEnginePool::run(std::vector<Job> jobs, std::stop_token stop)
{
    const auto batch = std::make_shared<Batch>();
    {
        std::lock_guard lock(m_mutex);
        batch->pending = jobs.size();
        for (Job &job : jobs)
            m_queue.push_back({std::move(job), batch});
    }
    m_wake.notify_all();
    // Runs here at once when the stop was requested before, else on the requesting thread.
    const std::stop_callback dropQueued(stop, [this, &batch] {
        {
            std::lock_guard lock(m_mutex);
            batch->pending -=
                std::erase_if(m_queue, [&batch](const Queued &queued) { return queued.batch == batch; });
        }
        m_done.notify_all();
    });
    // An engine may take a second or so to notice a stop (the engine finds the lines of a
    // band before it asks whether to go on); the caller need not wait for it.
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&batch, &stop] { return batch->pending == 0 || stop.stop_requested(); });
}

void RecognitionEnginePool::work(tesseract::PageSegMode mode, bool first)
{
    // Tesseract's OpenMP threads spin while they wait; on a busy desktop that turns a
    // tenth of a second into seconds. The pool is the parallelism: no OpenMP region may
    // become active on an engine's thread. The setting belongs to the thread that makes it.
    using SetInt = void (*)(int);
    if (auto setMaxActiveLevels = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        setMaxActiveLevels(0);
    if (auto setNumThreads = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        setNumThreads(1);
    RecognitionEngine engine;
    engine.latin = &m_latin;
    engine.chinese = &m_chinese;
    if (first) {
        // The first engine's thread loads the shared models beside its own, each on a
        // thread: a selection made after the engines were let go waits for the slowest
        // model alone.
        std::thread latinLoad([this] { m_latin.api = startedApi("eng", tesseract::PSM_SINGLE_LINE); });
        std::thread chineseLoad(
            [this] { m_chinese.api = startedApi("chi_sim", tesseract::PSM_SINGLE_LINE); });
        engine.mixed = startedApi("chi_sim+eng", mode);
        latinLoad.join();
        chineseLoad.join();
    } else {
        engine.mixed = startedApi("chi_sim+eng", mode);
    }
    const bool started = engine.mixed != nullptr;
    {
        std::unique_lock lock(m_mutex);
        if (first)
            m_sharedLoaded = true;
        // An engine reads only once the models it shares with the others are there.
        m_done.wait(lock, [this] { return m_sharedLoaded; });
        --m_starting;
        if (started)
            ++m_running;
    }
    m_done.notify_all();
    if (!started)
        return;
    for (;;) {
        Queued queued;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            queued = std::move(m_queue.front());
            m_queue.pop_front();
        }
        queued.job(engine);
        bool finished = false;
        {
            std::lock_guard lock(m_mutex);
            finished = --queued.batch->pending == 0;
        }
        if (finished)
            m_done.notify_all();
    }
}
