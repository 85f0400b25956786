#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace tesseract {
class TessBaseAPI;
}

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

    // The process-wide Tesseract recognizer; its engine starts on first use.
    static TextRecognizer &shared();

    // What language correction does to a line: the spaces an engine leaves between two
    // Han characters or beside CJK punctuation go; spaces between Latin words stay.
    static QString correctedSpacing(const QString &line);
};

// Tesseract with "chi_sim+eng" and its LSTM models. The engine is initialised once, on
// the first recognition, and kept for the life of the object.
class TesseractTextRecognizer final : public TextRecognizer
{
public:
    enum class PageSegmentation { singleBlock, automatic, sparseText };

    explicit TesseractTextRecognizer(PageSegmentation mode = PageSegmentation::singleBlock);
    ~TesseractTextRecognizer() override;

    TextRecognitionResult recognize(const QString &filePath) override;
    TextRecognitionResult recognize(const QImage &image);

    // Starts the engine now rather than on the first recognition; false when it cannot.
    bool start();
    // How much small images are enlarged before recognition (at least 1).
    void setUpscaleFactor(int factor) { m_upscale = factor < 1 ? 1 : factor; }

private:
    // Reads a line again when the first pass found no Chinese in it: the Chinese model
    // runs Latin words together ("Openthe settings"), the English one does not.
    QString rereadLatinLine(const QImage &image, const QRect &line);

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    std::unique_ptr<tesseract::TessBaseAPI> m_latin;
    PageSegmentation m_mode;
    bool m_started = false;
    bool m_startFailed = false;
    int m_upscale = 2;
};
