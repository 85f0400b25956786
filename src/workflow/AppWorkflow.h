#pragma once

#include "core/DirectionAndTerms.h"
#include "core/PinnedTranslationSnapshot.h"
#include "core/WorkflowTypes.h"
#include "platform/CaptureCommand.h"
#include "platform/LocalTranslation.h"
#include "platform/ScreenGeometry.h"
#include "workflow/OverlayPresenters.h"

#include <QImage>
#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class AlertPresenter;
class Clock;
class ConnectivityMonitor;
class DeepSeekKeyStore;
class DeepSeekTranslator;
struct DeepSeekTranslationContext;
class DisplayServer;
class Pasteboard;
class PermissionProvider;
class SettingsStore;
class TextRecognizer;
class TranslationResourceChecker;

// An error that ends a step of the selection road.
struct WorkflowError {
    QString domain;
    int code = 0;
    QString localizedDescription;
};

// What the capture produced: the image, the integral rectangle given to the capture
// command (capture coordinates) and the temporary PNG file.
struct CaptureResult {
    QImage image;
    QRect captureRect;
    QString filePath;
};

// A capture gives an image, nothing (no screen, unreadable file) or an error.
struct CaptureOutcome {
    std::optional<CaptureResult> result;
    std::optional<WorkflowError> error;
};

// Recognition gives the lines in reading order (possibly none) or an error.
struct RecognitionOutcome {
    QList<OverlayTextSegment> lines;
    std::optional<WorkflowError> error;
};

// What a translation run holds to tell whether its outcome still counts: the selection and
// result overlay it started for. A newer selection, or the overlay closing, makes every
// ticket taken before it stale.
struct TranslationRun {
    quint64 generation = 0;
};

// How a translation run ended: it stopped counting before it was done (nothing
// reported), it reported a failure or a translation, or it ended after the user had
// switched to the other engine (setAside): then a translation is only kept for a switch
// back, a failure is dropped, and nothing shown changes.
enum class TranslationRunOutcome { stale, failed, translated, setAside };

// The one controller that turns a trigger into a translated overlay. It publishes its
// state through a change signal per property (emitted on every write); the result
// overlay observes it and shows whatever it publishes. Main thread only.
class AppWorkflow : public QObject
{
    Q_OBJECT
public:
    // What the workflow talks to; every field is required. Nothing here is owned by the
    // workflow, and everything outlives it.
    struct Services {
        SelectionOverlayPresenter *overlayController = nullptr;
        ResultOverlayPresenter *resultController = nullptr;
        PinnedResultPresenter *pinnedResultController = nullptr;
        CaptureCommand *captureCommand = nullptr;
        TextRecognizer *textRecognizer = nullptr;
        TranslationResourceChecker *resourceChecker = nullptr;
        ConnectivityMonitor *connectivityMonitor = nullptr;
        DeepSeekTranslator *deepSeekTranslator = nullptr;
        // Required: the waits that pace the road and the result overlay run on it.
        Clock *clock = nullptr;
        SettingsStore *settings = nullptr;
        DeepSeekKeyStore *keyStore = nullptr;
        AlertPresenter *alerts = nullptr;
        Pasteboard *pasteboard = nullptr;
        ScreenProvider *screens = nullptr;
        // The picture the selection overlay took is checked against each capture here.
        DisplayServer *display = nullptr;
        PermissionProvider *permissions = nullptr;
        LocalTranslation::Engine *localEngine = nullptr;
    };

    // Ends the process when a field of `services` is missing.
    explicit AppWorkflow(Services services, QObject *parent = nullptr);
    ~AppWorkflow() override;

    // The application's workflow, built at start-up.
    static AppWorkflow &shared();

    const Services &services() const { return m_services; }

    // Published state.
    const QString &overlayStatus() const { return m_overlayStatus; }
    const QString &sourceText() const { return m_sourceText; }
    const QString &translatedText() const { return m_translatedText; }
    const QList<OverlayTextSegment> &sourceSegments() const { return m_sourceSegments; }
    const QList<OverlayTextSegment> &translatedSegments() const { return m_translatedSegments; }
    const QString &translationStatus() const { return m_translationStatus; }
    const std::optional<QRectF> &lastSelectionRect() const { return m_lastSelectionRect; }
    const QString &lastErrorMessage() const { return m_lastErrorMessage; }
    const std::optional<TranslationRequest> &translationRequest() const { return m_translationRequest; }
    bool prefersLightResultText() const { return m_prefersLightResultText; }
    TranslationProvider activeResultProvider() const { return m_activeResultProvider; }
    const std::optional<TranslationProvider> &providerSwitchInFlight() const
    {
        return m_providerSwitchInFlight;
    }
    const QMap<TranslationProvider, TranslationCacheEntry> &cachedResults() const { return m_cachedResults; }

    // --- Translation runs ---
    // Every run (online or on-device, whole text or line by line, first translation,
    // retranslation or engine switch) takes a ticket when it starts and, after each wait,
    // touches the workflow's state only while isCurrent() says so: a reply or failure for
    // a selection that has been replaced, or whose overlay has closed, changes nothing.
    TranslationRun currentRun() const { return {m_runGeneration}; }
    bool isCurrent(const TranslationRun &run) const { return run.generation == m_runGeneration; }

    // --- Trigger and selection road ---
    void handleHotkeyTrigger();
    QCoro::Task<> processInteractiveSelection();
    QCoro::Task<> processSelection(QRectF rect);
    void showErrorAlert(const QString &title, const QString &message);
    TranslationProvider currentTranslationProvider() const;

    // --- Capture, recognition, brightness ---
    // How long the capture helper may take once it is told to grab (a capture takes a few
    // milliseconds). One that takes longer is killed, and the selection ends as one with
    // nothing captured.
    static constexpr std::chrono::milliseconds captureTimeLimit{5000};
    // ahead: a helper started for this selection before the pause; it grabs now when it
    // was started for the very rectangle this capture is for, and is called off otherwise.
    QCoro::Task<CaptureOutcome> captureImage(QRectF rect, std::unique_ptr<PendingCapture> ahead = nullptr);
    std::optional<ScreenInfo> screen(const QRectF &rect) const;
    // devicePixelRatio: of the screen that holds the rectangle; the helper reads that many
    // device pixels per point, so the image may be larger than the rectangle.
    QCoro::Task<CaptureOutcome> captureVisibleScreenImage(QRect captureRect, double devicePixelRatio = 1,
                                                          std::unique_ptr<PendingCapture> ahead = nullptr);
    // Starts the helper for the selection now, to grab when captureImage() releases it;
    // none when no screen holds the selection or the helper cannot start ahead.
    std::unique_ptr<PendingCapture> startCaptureAhead(const QRectF &rect);
    // Awaits the reading of the file; `stop` ends it early (its outcome is then of no use).
    QCoro::Task<RecognitionOutcome> recognizeText(QString filePath, std::stop_token stop = {});
    static QString joinedText(const QList<OverlayTextSegment> &segments);
    static double averageLuminance(const QImage &image);

    // --- Direction and protected terms ---
    // The settings they depend on are read at each call; the rules themselves live in
    // DirectionAndTerms, for what needs them without a workflow.
    static inline const QString &protectedTermPlaceholderPrefix =
        DirectionAndTerms::protectedTermPlaceholderPrefix;
    TranslationDirectionMode currentDirectionMode() const;
    TranslationDirectionMode resolvedDirection(const QString &text) const;
    // (source, target) language identifiers.
    static std::pair<QString, QString> languagePair(const QString &text, TranslationDirectionMode direction);
    TranslationRequest makeTranslationRequest(const QString &text) const;
    std::optional<TranslationFailureDescriptor>
    resourceFailureMessage(const std::optional<LocalTranslation::Configuration> &configuration) const;
    // Sets the statuses and the last error from the refusal, shows its alert and beeps.
    void refuseDirection(const TranslationFailureDescriptor &failure);
    QStringList protectedTerms() const;
    ProtectedTextPayload protectTerms(const QString &text) const;
    static QString restoreProtectedTerms(const QString &text, const QMap<QString, QString> &placeholders);

    // --- Online engine ---
    QCoro::Task<> translateWithDeepSeek(QString text);
    QCoro::Task<> retranslateCurrentSelectionWithDeepSeek();

    // --- On-device engine ---
    // Every failure of an on-device run reports this one text.
    static inline const QString localFailureMessage =
        QStringLiteral("这次翻译没有成功完成。请稍后重试，或检查当前语言资源是否已经准备好。");
    // One on-device run of the request through the session: names the engine, reports the
    // start, prepares the session, translates the request's text (or the lines one by one)
    // and reports the outcome. After each wait it goes on only while its ticket is current
    // and `cancelled`, when given, reads false: whoever started it may be gone by then.
    QCoro::Task<TranslationRunOutcome> translateLocally(std::shared_ptr<LocalTranslation::Session> session,
                                                        TranslationRequest request,
                                                        std::shared_ptr<const bool> cancelled);
    // After a failed on-device run: checks the local service again and, when the direction
    // is now refused, says so as the road does.
    QCoro::Task<> explainLocalFailure(TranslationRequest request, TranslationRun run,
                                      std::shared_ptr<const bool> cancelled);

    // --- Result handlers, cache, copy, pinning ---
    void handleTranslationStarted();
    void handleTranslationSuccess(const QString &text);
    void handleSegmentTranslationSuccess(const QList<OverlayTextSegment> &lines);
    void handleTranslationFailure(const QString &message);
    void markActiveResultProvider(TranslationProvider provider);
    void beginProviderSwitch(TranslationProvider provider);
    bool canSwitchResultProvider() const;
    bool switchToCachedResult(TranslationProvider provider);
    void copyVisibleTextIfNeeded(const QString &text);
    void pinCurrentResult(const QRectF &frame, bool showsTranslation, bool isExpanded);
    void dismissTransientOverlays();
    // The application is quitting: the selections under way stop (their reading, their
    // capture helper) and show nothing, and no picture of theirs stays on disk. Also when
    // the workflow ends.
    void abandonSelections();
    // Waits, at most `limit`, until no selection captures or reads its picture any more.
    QCoro::Task<> finishSelections(std::chrono::milliseconds limit);

Q_SIGNALS:
    void overlayStatusChanged();
    void sourceTextChanged();
    void translatedTextChanged();
    void sourceSegmentsChanged();
    void translatedSegmentsChanged();
    void translationStatusChanged();
    void lastSelectionRectChanged();
    void lastErrorMessageChanged();
    void translationRequestChanged();
    void prefersLightResultTextChanged();
    void activeResultProviderChanged();
    void providerSwitchInFlightChanged();
    // The last selection that was capturing or reading its picture has gone past it.
    void selectionsSettled();

protected:
    // Every write notifies, also when the value does not change.
    void setOverlayStatus(const QString &value);
    void setSourceText(const QString &value);
    void setTranslatedText(const QString &value);
    void setSourceSegments(const QList<OverlayTextSegment> &value);
    void setTranslatedSegments(const QList<OverlayTextSegment> &value);
    void setTranslationStatus(const QString &value);
    void setLastSelectionRect(const std::optional<QRectF> &value);
    void setLastErrorMessage(const QString &value);
    void setTranslationRequest(const std::optional<TranslationRequest> &value);
    void setPrefersLightResultText(bool value);
    void setActiveResultProvider(TranslationProvider value);
    void setProviderSwitchInFlight(const std::optional<TranslationProvider> &value);

private:
    // --- Translating with protected terms, for both engines ---
    // What one request to an engine gives: the translation, or the message of its failure.
    struct EngineReply {
        std::optional<QString> text;
        QString failureMessage;
    };
    // One request for a text whose terms are already replaced; a line may go with the
    // whole source text and its translation beside it.
    using EngineRequest = std::function<QCoro::Task<EngineReply>(
        QString text, std::optional<DeepSeekTranslationContext> context)>;
    // Whether the engine gets each line alone, or beside the whole text and its
    // translation (which costs one request for the whole text first).
    enum class LineContext { none, wholeText };
    struct ProtectedTranslation {
        TranslationRunOutcome outcome = TranslationRunOutcome::stale;
        QString failureMessage;
        // The whole text's translation for at most one line, else one line per source line.
        std::optional<QString> wholeText;
        QList<OverlayTextSegment> lines;
    };
    // Translates a text with its terms protected: in one request for at most one line,
    // else line by line. Stops at the first failure, or as soon as the run no longer
    // counts after a wait; reports nothing itself. Callers hand in a named request, never
    // a lambda written in the call: GCC 12 destroys such a temporary twice when it is
    // turned into a coroutine's argument inside co_await.
    QCoro::Task<ProtectedTranslation> translateProtected(QString text, QList<OverlayTextSegment> lines,
                                                         LineContext lineContext, EngineRequest request,
                                                         TranslationRun run,
                                                         std::shared_ptr<const bool> cancelled);
    // The token is asked first: once it reads true, whoever handed it in may be gone.
    bool counts(const TranslationRun &run, const std::shared_ptr<const bool> &cancelled) const;
    // Hands a translation to the success handler of its kind.
    void reportTranslated(const ProtectedTranslation &result);
    // A run belongs to the engine it was started for, and speaks for what is shown only
    // while that engine is still the one shown. When it is not, a translation goes to
    // the cache under its own engine and nothing shown changes; true then.
    bool setAsideUnlessShown(TranslationProvider engine, const ProtectedTranslation &result);
    // The two engines' requests. Coroutines: every argument is taken by value, so a
    // request keeps what it needs for as long as it waits.
    static QCoro::Task<EngineReply> localReply(std::shared_ptr<LocalTranslation::Session> session,
                                               QString text);
    static QCoro::Task<EngineReply> deepSeekReply(DeepSeekTranslator translator, QString text,
                                                  TranslationDirectionMode direction, QString apiKey,
                                                  QString model, QString systemPrompt,
                                                  std::optional<DeepSeekTranslationContext> context);

    // Makes every ticket handed out so far stale, and stops the reading they await.
    void endCurrentRuns();
    void cacheCurrentResult();
    // Keeps one engine's result for the current selection; an empty text or translation
    // is not kept.
    void cacheResult(TranslationProvider engine, const QString &translatedText,
                     const QList<OverlayTextSegment> &translatedSegments);
    void copyIfNeeded(std::optional<CopyMode> mode);
    void copyToPasteboard(const QString &text);
    void autoPinCurrentResultIfNeeded();
    // A capture's temporary file, from the moment its name is chosen until it is removed.
    void noteTemporaryFile(const QString &filePath);
    // Removes a capture's temporary file; a failure to remove is ignored.
    void removeTemporaryFile(const QString &filePath);
    // Where a selection is captured: the integral rectangle in capture coordinates and the
    // pixels per point of the screen that holds it; none when no screen does.
    std::optional<std::pair<QRect, double>> captureTarget(const QRectF &rect) const;

    Services m_services;

    QString m_overlayStatus;
    QString m_sourceText;
    QString m_translatedText;
    QList<OverlayTextSegment> m_sourceSegments;
    QList<OverlayTextSegment> m_translatedSegments;
    QString m_translationStatus;
    std::optional<QRectF> m_lastSelectionRect;
    QString m_lastErrorMessage;
    std::optional<TranslationRequest> m_translationRequest;
    bool m_prefersLightResultText = false;
    TranslationProvider m_activeResultProvider = TranslationProvider::apple;
    std::optional<TranslationProvider> m_providerSwitchInFlight;

    QMap<TranslationProvider, TranslationCacheEntry> m_cachedResults;
    quint64 m_runGeneration = 0;
    // Stops the reading of the current selection; a new one with each generation.
    std::stop_source m_runStop;
    // The capture files of the selections under way.
    QSet<QString> m_temporaryFiles;
    // Selections that have not yet read their picture, nor ended before.
    int m_selectionsReading = 0;
};
