#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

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
// Synchronous: the call runs to completion on the calling thread.
class TextRecognizer
{
public:
    virtual ~TextRecognizer() = default;
    virtual TextRecognitionResult recognize(const QString &filePath) = 0;
    // A selection has begun and a picture will follow: a recognizer that lets its engines
    // go while idle takes them up again now, while the user drags. Nothing by default.
    virtual void prepare() { }
};

// Tesseract with "chi_sim+eng" and its LSTM models, on a small pool of engines that each
// live on a thread of their own for the life of the object. The picture is cut into bands
// of text (TextBands) and the bands are read in parallel; the caller's thread waits for
// all of them, so to the caller recognition is as synchronous as one engine would be.
class TesseractTextRecognizer final : public TextRecognizer
{
public:
    enum class PageSegmentation { singleBlock, automatic, sparseText };

    // engines 0: a number that suits the machine.
    explicit TesseractTextRecognizer(PageSegmentation mode = PageSegmentation::singleBlock, int engines = 0);
    ~TesseractTextRecognizer() override;

    TextRecognitionResult recognize(const QString &filePath) override;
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
    // Stops the engines now and returns their memory.
    void release();

private:
    void noteUse();

    std::unique_ptr<RecognitionEnginePool> m_pool;
    PageSegmentation m_mode;
    int m_engines;
    Clock *m_clock = nullptr;
    std::chrono::milliseconds m_idle{0};
    std::chrono::steady_clock::time_point m_lastUse;
    // The context of the idle waits, which end with the recognizer.
    std::unique_ptr<QObject> m_idleWaits;
};
