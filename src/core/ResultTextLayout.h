#pragma once

#include "core/WorkflowTypes.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <utility>

class QPainter;
class QPaintDevice;

// What the result card of the overlay and a pinned card feed the shared text layout.
// Everything drawn is derived from these at each paint; nothing is kept.
struct ResultTextInputs {
    enum class Host { resultOverlay, pinnedCard };
    Host host = Host::resultOverlay;
    QString sourceText, translatedText;
    QList<OverlayTextSegment> sourceSegments, translatedSegments;
    bool showsTranslation = true;
    bool isExpanded = false; // always false for the pinned card
    bool lightText = false;
    QSizeF layoutSize; // W × H: the overlay's active frame / the card frame
    double positionedTestWidth = 0; // the selection's width / the snapshot frame's unscaled width
};

// The rules that turn a result into drawn text, shared by both hosts.
//
// Sizes are in points, which are Qt logical pixels. Fonts carry them as point sizes
// converted with the paint device's logical DPI (`font()`), because QFont::setPixelSize only
// takes whole numbers and sizes such as 17.5 or a shrunk 11.3 must survive. Both hosts go
// through `font()`, so they render the same size for the same rule.
namespace ResultTextLayout {

inline constexpr int minimumPositionedLines = 2;
inline constexpr double minimumPositionedTestWidth = 180;
// Blur radii of the text shadows, in points.
inline constexpr double positionedShadowRadius = 3;
inline constexpr double compactShadowRadius = 4;

QString displayText(const ResultTextInputs &);
QList<OverlayTextSegment> displaySegments(const ResultTextInputs &);
bool usesPositionedLayout(const ResultTextInputs &);
bool containsChineseText(const ResultTextInputs &);
QString formattedDisplayText(const ResultTextInputs &);
QString optimizedChineseBreaks(const QString &text, double layoutWidth);
// Qt::AlignLeft (leading) or Qt::AlignHCenter (center); the block is always vertically centred.
Qt::Alignment compactTextAlignment(const ResultTextInputs &);
double displayFontSize(const ResultTextInputs &);
QRectF segmentFrame(const OverlayTextSegment &, const ResultTextInputs &);
double fontSize(const QRectF &frame, const QString &text, bool isExpanded);
int segmentLineLimit(const OverlayTextSegment &);
// The box a positioned line is drawn in, in layout coordinates (the content area's top left
// is the origin).
QRectF positionedTextBox(const OverlayTextSegment &, const ResultTextInputs &);

// The space between the layout frame and the layer's content area, per host and layer.
QMarginsF layerInsets(const ResultTextInputs &);
QColor textColor(bool lightText);
QColor shadowColor(bool lightText);

// The semibold text font at `size` points for `device` (nullptr: the primary screen).
QFont font(double size, const QPaintDevice *device = nullptr);

// One block of text fitted into a box: wrapped, shrunk down to the minimum scale factor if it
// does not fit, and cut off with "…" after the last line that fits.
struct TextStyle {
    double fontSize = 17;
    double minimumScaleFactor = 1;
    int lineLimit = 1;
    double lineSpacing = 0;
    Qt::Alignment alignment = Qt::AlignLeft; // horizontal: AlignLeft or AlignHCenter
};
struct FittedLine {
    QString text;
    double width = 0;
    double top = 0; // from the block's top
    double baseline = 0; // from the block's top
};
struct FittedText {
    double fontSize = 0;
    QList<FittedLine> lines;
    QSizeF size; // the block's width (widest line) and height
    bool truncated = false;
};
// One trailing line feed (the Chinese breaker's) adds no line, height or cut.
FittedText fitText(const QString &text, const TextStyle &style, const QSizeF &box,
                   const QPaintDevice *device = nullptr);
// How the compact block is fitted: size, minimum scale, line limit, spacing, alignment.
TextStyle compactTextStyle(const ResultTextInputs &);

// The radii of the three box-blur passes (each run across and down) that stand in for a
// Gaussian shadow of `blurRadius` points.
std::array<int, 3> shadowBoxRadii(double blurRadius);

// The text layer the inputs call for (compact or positioned), laid out with the host's
// insets in a frame of `frameSize`: each block fitted into its box, whose position is taken
// from the frame's top left.
struct LaidOutBlock {
    FittedText fitted;
    QRectF box;
    Qt::Alignment alignment = Qt::AlignLeft;
    double shadowRadius = 0;
};
struct TextLayer {
    QList<LaidOutBlock> blocks;
    bool lightText = false;
};
TextLayer layOutTextLayer(const QSizeF &frameSize, const ResultTextInputs &inputs,
                          const QPaintDevice *device = nullptr);

// The layer a host painted last, laid out again only when its inputs, the frame's size or
// the device's resolution change: fitting a long reply costs far more than drawing it, and
// a card repaints often (a move, a resize drag, the toolbar's hover).
class TextLayerCache
{
public:
    const TextLayer &layer(const QSizeF &frameSize, const ResultTextInputs &inputs,
                           const QPaintDevice *device);

private:
    std::optional<ResultTextInputs> m_inputs;
    QSizeF m_frameSize;
    std::pair<double, double> m_dpi;
    TextLayer m_layer;
};

// Paints a laid-out text layer into `frame`, the layout frame in the painter's coordinates.
// Backgrounds are the host's.
void paintTextLayer(QPainter &painter, const QRectF &frame, const TextLayer &layer);
// Lays the layer out for this paint alone and paints it.
void paintTextLayer(QPainter &painter, const QRectF &frame, const ResultTextInputs &inputs);

} // namespace ResultTextLayout
