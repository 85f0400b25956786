#pragma once

#include "platform/TextBands.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <atomic>
#include <chrono>
#include <stop_token>

namespace tesseract {
class ETEXT_DESC;
} // namespace tesseract

struct RecognitionEngine;

// How one band of a picture is read: the engine's lines split where words stand far apart,
// doubtful words read again by the single-language models, and the band read once more at
// another size where the first reading came back doubtful or empty.
namespace BandReading {

// A piece of recognised text, its box in picture pixels (origin top-left) and how sure
// the engine was of its words (their mean confidence, 0 to 100).
struct Piece {
    QString text;
    QRectF box;
    float confidence = 0;
    float weakestWord = 100;
    int line = 0; // the engine's text line the piece came from, counted within its band
    // The mixed model's own confidence, before any word of it was read again: a piece it
    // made noise of may hold only the glyphs it placed in words, and stays doubtful.
    float pageConfidence = 0;
};

// What one reading of a picture may spend, shared by the readings of all its bands. A
// selection is read within a few seconds whatever it shows: the engines stop when the
// reading is stopped or its time is up, and what they read by then is used. The second
// readings (a band read again at another size or as one line, a doubtful word read again by
// one language's model) begin only while time is left for them.
class Limit
{
public:
    using Clock = std::chrono::steady_clock;
    // Three seconds: a whole screen of buttons and labels is read in about two on two
    // engines; what takes longer (a screen full of small text, grain, a photograph) is cut
    // there, since a program that answers nothing for longer seems hung. The second
    // readings begin only in the first two, so that the first readings of the bands still
    // queued keep time to run.
    static constexpr std::chrono::milliseconds readingTime{3000};
    static constexpr std::chrono::milliseconds secondReadingTime{2000};

    explicit Limit(std::stop_token stop = {}, std::chrono::milliseconds time = readingTime,
                   std::chrono::milliseconds secondReadings = secondReadingTime);

    // The reading was stopped or its time is up: no engine starts on it any more.
    bool ended() const;
    // Whether a second reading may begin now; one that may is counted.
    bool takeSecondReading();
    int secondReadings() const;
    // Makes the engine that recognises with monitor stop when this limit ends.
    void watch(tesseract::ETEXT_DESC &monitor) const;

private:
    std::stop_token m_stop;
    Clock::time_point m_end;
    Clock::time_point m_secondReadingsEnd;
    std::atomic<int> m_secondReadings{0};
};

// Where word w of a line (its words' boxes, left to right) is read again: its box narrowed
// to its own ink, the boxes of the words beside it left out, with a pixel of room at its
// sides (with more, the neighbouring word's edge would pass for a stroke of punctuation)
// and a third of its height above and below, within image; empty where the boxes beside it
// leave it nothing. The engine's box of a doubtful word now and then reaches over its
// neighbours ("--regexp=" over the 模式 after it): read again there, the word came back
// with its neighbour's text, which then stood twice.
QRect wordArea(const QList<QRect> &words, qsizetype w, const QRect &image);

// The pieces of text of the band, cut from its picture, in reading order; within limit.
QList<Piece> read(RecognitionEngine &engine, const TextBands::Band &band, Limit &limit);

} // namespace BandReading
