#include "platform/TextRecognizer.h"

#include "platform/BandReading.h"
#include "platform/Clock.h"
#include "platform/ProcessMemory.h"
#include "platform/RecognitionEngines.h"
#include "platform/TextBands.h"

#include <QFuture>
#include <QImageReader>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Engines in the pool. Each holds the Chinese and English model for the page, about 50 MB,
// and shares the single-language ones. Three read a whole screen of buttons and labels in
// about a second and a quarter within 270 MB; a fourth adds memory and no speed, since the
// single-language models are shared one reader at a time. On fewer than three cores a third
// engine would only take turns with the others.
int defaultEngineCount()
{
    return QThread::idealThreadCount() >= 3 ? 3 : 2;
}

const QString enginesFailedMessage = u"文字识别引擎无法启动，请确认已安装 Tesseract 的中文与英文语言数据。"_s;

// The picture of a file, or why it cannot be read.
std::pair<QImage, std::optional<QString>> loadPicture(const QString &filePath)
{
    QImageReader reader(filePath);
    QImage image = reader.read();
    if (image.isNull())
        return {QImage(), u"无法读取截图文件：%1"_s.arg(reader.errorString())};
    return {std::move(image), std::nullopt};
}

tesseract::PageSegMode pageSegMode(TesseractTextRecognizer::PageSegmentation mode)
{
    switch (mode) {
    case TesseractTextRecognizer::PageSegmentation::automatic:
        return tesseract::PSM_AUTO;
    case TesseractTextRecognizer::PageSegmentation::sparseText:
        return tesseract::PSM_SPARSE_TEXT;
    case TesseractTextRecognizer::PageSegmentation::singleBlock:
        break;
    }
    return tesseract::PSM_SINGLE_BLOCK;
}

} // namespace

TesseractTextRecognizer::TesseractTextRecognizer(PageSegmentation mode, int engines)
    : m_mode(mode)
    , m_engines(engines > 0 ? engines : defaultEngineCount())
{
}

TesseractTextRecognizer::~TesseractTextRecognizer()
{
    *m_alive = false;
    // A stopped reading ends soon; the engines it reads with go only after it.
    m_ending.request_stop();
    m_readers.waitForDone();
}

void TesseractTextRecognizer::startInBackground()
{
    // Engines that could not start (their language data missing) are not kept: each start
    // tries anew, so recognition works again as soon as the data is back.
    if (m_pool && m_readings == 0 && m_pool->failed())
        m_pool.reset();
    if (!m_pool)
        m_pool = std::make_unique<RecognitionEnginePool>(m_engines, pageSegMode(m_mode));
    noteUse();
}

void TesseractTextRecognizer::prepare()
{
    startInBackground();
}

void TesseractTextRecognizer::releaseWhenIdle(Clock &clock, std::chrono::milliseconds idle)
{
    m_clock = &clock;
    m_idle = idle;
    m_idleWaits = std::make_unique<QObject>();
    if (m_pool)
        noteUse();
}

void TesseractTextRecognizer::noteUse()
{
    if (!m_clock)
        return;
    m_lastUse = m_clock->now();
    // Each use begins a wait of its own; only the one begun by the last use finds the
    // engines idle for the whole time.
    m_clock->callAfter(m_idle, m_idleWaits.get(), [this] {
        if (m_clock->now() - m_lastUse >= m_idle)
            release();
    });
}

void TesseractTextRecognizer::release()
{
    if (!m_pool)
        return;
    if (m_readings > 0) {
        m_releaseAfterReading = true;
        return;
    }
    m_releaseAfterReading = false;
    m_pool.reset();
    // The engines' threads are gone, but the heaps keep what they freed.
    ProcessMemory::giveBackFreeMemory();
}

void TesseractTextRecognizer::waitForStart()
{
    if (m_pool)
        m_pool->waitUntilStarted();
}

bool TesseractTextRecognizer::start()
{
    startInBackground();
    if (m_pool->waitUntilStarted())
        return true;
    m_pool.reset();
    return false;
}

int TesseractTextRecognizer::engineCount() const
{
    return m_pool ? m_pool->running() : 0;
}

QCoro::Task<TextRecognitionResult> TesseractTextRecognizer::recognize(QString filePath, std::stop_token stop)
{
    startInBackground();
    // The reading stops when its caller stops it, and when the recognizer ends.
    std::stop_source reading;
    const std::stop_callback stoppedByCaller(stop, [&reading] { reading.request_stop(); });
    const std::stop_callback stoppedByEnd(m_ending.get_token(), [&reading] { reading.request_stop(); });

    auto promise = std::make_shared<QPromise<TextRecognitionResult>>();
    QFuture<TextRecognitionResult> read = promise->future();
    promise->start();
    ++m_readings;
    // The pool stays while m_readings counts this reading: release() waits for it.
    m_readers.start([promise, pool = m_pool.get(), filePath, token = reading.get_token()] {
        auto [image, error] = loadPicture(filePath);
        promise->addResult(error ? TextRecognitionResult{{}, error} : readPicture(*pool, image, token));
        promise->finish();
    });
    const std::shared_ptr<bool> alive = m_alive;
    TextRecognitionResult result = co_await read;
    if (*alive) {
        --m_readings;
        readingEnded();
    }
    co_return result;
}

TextRecognitionResult TesseractTextRecognizer::recognize(const QString &filePath)
{
    auto [image, error] = loadPicture(filePath);
    if (error)
        return {{}, error};
    return recognize(image);
}

TextRecognitionResult TesseractTextRecognizer::recognize(const QImage &source)
{
    startInBackground();
    TextRecognitionResult result = readPicture(*m_pool, source, {});
    readingEnded();
    return result;
}

TextRecognitionResult TesseractTextRecognizer::readPicture(RecognitionEnginePool &pool, const QImage &image,
                                                           std::stop_token stop)
{
    // The bands are read as soon as one engine runs; the others join as they come up.
    if (!pool.waitUntilOneRuns())
        return {{}, enginesFailedMessage};
    if (stop.stop_requested())
        return {};
    TextRecognitionResult result = readWith(pool, image, stop);
    // The engines leave megabytes of freed scratch memory in their threads' heaps; give it
    // back, since the application stays resident between selections.
    ProcessMemory::giveBackFreeMemory();
    return result;
}

void TesseractTextRecognizer::readingEnded()
{
    if (m_readings > 0)
        return;
    if (m_pool && m_pool->failed()) {
        m_pool.reset();
        m_releaseAfterReading = false;
        return;
    }
    if (m_releaseAfterReading)
        release();
    else
        noteUse();
}

TextRecognitionResult TesseractTextRecognizer::readWith(RecognitionEnginePool &pool, const QImage &source,
                                                        std::stop_token stop)
{
    TextRecognitionResult result;
    if (source.isNull() || source.width() < 1 || source.height() < 1)
        return result;

    const QImage gray = source.convertToFormat(QImage::Format_Grayscale8);
    QList<TextBands::Band> bands = TextBands::find(gray);
    // The largest bands go first, so that no engine is left with a long one at the end.
    std::vector<qsizetype> order(size_t(bands.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&bands](qsizetype a, qsizetype b) {
        return qint64(bands[a].area.width()) * bands[a].area.height()
            > qint64(bands[b].area.width()) * bands[b].area.height();
    });
    // What the jobs share, kept by them: a stopped reading returns while a band is still
    // being read. One limit for the whole picture: its bands share the time and the second
    // readings.
    struct Reading {
        explicit Reading(std::stop_token stop)
            : limit(std::move(stop))
        {
        }
        BandReading::Limit limit;
        QList<TextBands::Band> bands;
        std::mutex mutex;
        std::vector<QList<BandReading::Piece>> read;
    };
    const auto reading = std::make_shared<Reading>(stop);
    reading->read.resize(size_t(bands.size()));
    reading->bands = std::move(bands);
    std::vector<RecognitionEnginePool::Job> jobs;
    for (qsizetype index : order) {
        jobs.push_back([reading, index](RecognitionEngine &engine) {
            if (reading->limit.ended())
                return;
            QList<BandReading::Piece> pieces =
                BandReading::read(engine, reading->bands[index], reading->limit);
            const std::lock_guard lock(reading->mutex);
            reading->read[size_t(index)] = std::move(pieces);
        });
    }
    pool.run(std::move(jobs), stop);
    std::vector<QList<BandReading::Piece>> read;
    {
        const std::lock_guard lock(reading->mutex);
        read = reading->read;
    }

    const double width = gray.width();
    const double height = gray.height();
    for (const QList<BandReading::Piece> &pieces : read) {
        for (const BandReading::Piece &piece : pieces) {
            const double x0 = qBound(0.0, piece.box.left() / width, 1.0);
            const double x1 = qBound(0.0, piece.box.right() / width, 1.0);
            const double y0 = qBound(0.0, piece.box.top() / height, 1.0);
            const double y1 = qBound(0.0, piece.box.bottom() / height, 1.0);
            result.observations.append({piece.text, QRectF(x0, 1.0 - y1, x1 - x0, y1 - y0)});
        }
    }
    return result;
}
