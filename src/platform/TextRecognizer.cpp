#include "platform/TextRecognizer.h"

#include "platform/BandReading.h"
#include "platform/Clock.h"
#include "platform/ProcessMemory.h"
#include "platform/RecognitionEngines.h"
#include "platform/TextBands.h"

#include <QImageReader>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Engines in the pool. Each holds the Chinese and English model for the page, about 50 MB,
// and shares the single-language ones; two keep the application within 250 MB and still
// read the lines of a selection two at a time.
constexpr int defaultEngineCount = 2;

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
    , m_engines(engines > 0 ? engines : defaultEngineCount)
{
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

void TesseractTextRecognizer::startInBackground()
{
    // Engines that could not start (their language data missing) are not kept: each start
    // tries anew, so recognition works again as soon as the data is back.
    if (m_pool && m_pool->failed())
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

TextRecognitionResult TesseractTextRecognizer::recognize(const QString &filePath)
{
    QImageReader reader(filePath);
    const QImage image = reader.read();
    if (image.isNull())
        return {{}, u"无法读取截图文件：%1"_s.arg(reader.errorString())};
    return recognize(image);
}

TextRecognitionResult TesseractTextRecognizer::recognize(const QImage &source)
{
    TextRecognitionResult result;
    // The bands are read as soon as one engine runs; the others join as they come up.
    startInBackground();
    if (!m_pool->waitUntilOneRuns()) {
        m_pool.reset();
        result.error = u"文字识别引擎无法启动，请确认已安装 Tesseract 的中文与英文语言数据。"_s;
        return result;
    }
    if (source.isNull() || source.width() < 1 || source.height() < 1)
        return result;
    result = readWith(*m_pool, source, {});
    // The engines leave megabytes of freed scratch memory in their threads' heaps; give it
    // back, since the application stays resident between selections.
    ProcessMemory::giveBackFreeMemory();
    noteUse();
    return result;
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
