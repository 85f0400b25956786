#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

class Clock;
class QObject;
class RecognitionEnginePool;

// One recognised text line as the recognizer reports it: its best reading, if any, and
// its bounding box as fractions of the image with the origin at the bottom left, y up.
struct TextObservation {
    std::optional<QString> topCandidate;
    QRectF boundingBox;
};

// The lines of one image, in the recognizer's order, or why recognition failed.
struct TextRecognitionResult {
    QList<TextObservation> observations;
    std::optional<QString> error;
};

// Recognises the text lines of an image file (Simplified Chinese and English).
class TextRecognizer
{
public:
    virtual ~TextRecognizer() = default;
    // Reads the file away from the main thread, which serves events meanwhile, and resumes
    // the caller there. Once `stop` is requested the reading ends soon, with what it has;
    // whoever stopped it no longer wants it.
    virtual QCoro::Task<TextRecognitionResult> recognize(QString filePath, std::stop_token stop) = 0;
    // A selection has begun and a picture will follow: a recognizer that lets its engines
    // go while idle takes them up again now, while the user drags. Nothing by default.
    virtual void prepare() { }
};

// Tesseract with "chi_sim+eng" and its LSTM models, on a small pool of engines that each
// live on a thread of their own for the life of the object. The picture is cut into bands
// of text (TextBands) and the bands are read in parallel. An awaited reading waits for the
// engines and reads on a thread of its own; the engines go (release()) only once no
// reading uses them, and always on the thread that owns the recognizer.
class TesseractTextRecognizer final : public TextRecognizer
{
public:
    enum class PageSegmentation { singleBlock, automatic, sparseText };

    // engines 0: a number that suits the machine.
    explicit TesseractTextRecognizer(PageSegmentation mode = PageSegmentation::singleBlock, int engines = 0);
    // Stops the readings under way and waits for them to end.
    ~TesseractTextRecognizer() override;

    QCoro::Task<TextRecognitionResult> recognize(QString filePath, std::stop_token stop) override;
    // The same, read on the calling thread, which waits for it.
    TextRecognitionResult recognize(const QString &filePath);
    TextRecognitionResult recognize(const QImage &image);
    // Reads a picture with engines that run already. Safe on any thread; once `stop` is
    // requested it ends early with what has been read.
    static TextRecognitionResult readWith(RecognitionEnginePool &pool, const QImage &image,
                                          std::stop_token stop);
    // Starts the engines in the background.
    void prepare() override;

    // Starts the engines on their threads and returns at once; a recognition asked for
    // meanwhile waits for the first of them, and the others take bands as they come up.
    // Starting costs about half a second.
    void startInBackground();
    // Waits for engines started in the background to finish starting; nothing when none was.
    void waitForStart();
    // Starts the engines and waits for them; false when none can start.
    bool start();
    int engineCount() const;

    // The engines hold some two hundred megabytes. Once nothing has started or used them
    // for `idle` on `clock` (main thread), they stop and their memory goes back to the
    // system; the next start (prepare(), a recognition) loads them again.
    void releaseWhenIdle(Clock &clock, std::chrono::milliseconds idle);
    // Stops the engines now and returns their memory; with a reading under way, once it
    // has ended.
    void release();

private:
    // Reads a picture with the pool once one of its engines runs.
    static TextRecognitionResult readPicture(RecognitionEnginePool &pool, const QImage &image,
                                             std::stop_token stop);
    // After a reading, on the owner's thread: engines that could not start are let go, and
    // a release asked for meanwhile happens now.
    void readingEnded();
    void noteUse();

    std::unique_ptr<RecognitionEnginePool> m_pool;
    PageSegmentation m_mode;
    int m_engines;
    Clock *m_clock = nullptr;
    std::chrono::milliseconds m_idle{0};
    std::chrono::steady_clock::time_point m_lastUse;
    // The context of the idle waits, which end with the recognizer.
    std::unique_ptr<QObject> m_idleWaits;
    // Awaited readings under way, and a release that waits for them to end.
    int m_readings = 0;
    bool m_releaseAfterReading = false;
    // Stops every reading when the recognizer ends.
    std::stop_source m_ending;
    // Read by a reading that resumes: whether the recognizer is still there.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The threads the awaited readings run on; waited for before the engines go.
    QThreadPool m_readers;
};
