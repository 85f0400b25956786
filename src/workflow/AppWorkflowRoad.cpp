// The trigger and the selection road.
#include "workflow/AppWorkflow.h"

#include "platform/Alerts.h"
#include "platform/Clock.h"
#include "platform/Tasks.h"
#include "platform/TextRecognizer.h"
#include "settings_store/SettingsStore.h"
#include "workflow/PermissionState.h"
#include "workflow/TranslationResourceChecker.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString alertSymbol = u"text.viewfinder"_s;
const QString alertButton = u"知道了"_s;

// Runs its action once: when the road calls now(), or when the road ends before.
struct OnceOnExit {
    std::function<void()> action;
    void now()
    {
        if (action)
            std::exchange(action, nullptr)();
    }
    ~OnceOnExit() { now(); }
};

} // namespace

void AppWorkflow::handleHotkeyTrigger()
{
    // An alert waits for its answer: a selection would cover it, and the overlay beneath a
    // modal alert takes no click.
    if (m_services.alerts->isShowing())
        return;
    if (!m_services.settings->hasCompletedFirstRun()) {
        setOverlayStatus(u"请先完成首次设置"_s);
        showErrorAlert(u"还不能开始翻译"_s, m_overlayStatus);
        m_services.alerts->beep();
        return;
    }
    if (Permissions::screenRecording(*m_services.permissions) == PermissionState::missing) {
        setOverlayStatus(u"缺少屏幕录制权限"_s);
        setTranslationStatus(u"等待授权"_s);
        setLastErrorMessage(
            u"屏幕录制授权还在确认中，或尚未生效。请回到设置页等待状态确认；超过 30 秒仍显示未授权，再重新检查系统设置。"_s);
        showErrorAlert(u"缺少屏幕录制权限"_s, m_lastErrorMessage);
        m_services.alerts->beep();
        return;
    }
    QPointer<AppWorkflow> self(this);
    Tasks::startOnMainThread([self]() -> QCoro::Task<> {
        if (self)
            co_await self->processInteractiveSelection();
    });
}

QCoro::Task<> AppWorkflow::processInteractiveSelection()
{
    // Engines let go while idle load again while the user drags.
    m_services.textRecognizer->prepare();
    dismissTransientOverlays();
    setOverlayStatus(u"请框选要翻译的区域"_s);
    setTranslationStatus(u"等待框选"_s);
    setTranslatedText(QString());
    setTranslatedSegments({});
    setLastErrorMessage(QString());
    m_cachedResults.clear();
    setProviderSwitchInFlight(std::nullopt);

    if (!m_services.overlayController)
        co_return;
    QPointer<AppWorkflow> self(this);
    m_services.overlayController->present(
        [self](QRectF rect) {
            Tasks::startOnMainThread([self, rect]() -> QCoro::Task<> {
                if (self)
                    co_await self->processSelection(rect);
            });
        },
        [self]() {
            Tasks::startOnMainThread([self]() -> QCoro::Task<> {
                if (self) {
                    self->setOverlayStatus(u"已取消框选"_s);
                    self->setTranslationStatus(u"等待中"_s);
                }
                co_return;
            });
        });
}

QCoro::Task<> AppWorkflow::processSelection(QRectF rect)
{
    // A new rectangle is a new selection: anything still under way for an earlier one
    // no longer counts, and this road itself stops counting once a newer one begins.
    endCurrentRuns();
    const TranslationRun run = currentRun();
    ++m_selectionsReading;
    OnceOnExit pictureRead{[this] {
        if (--m_selectionsReading == 0)
            Q_EMIT selectionsSettled();
    }};

    setLastSelectionRect(rect);
    setOverlayStatus(u"正在识别"_s);
    setTranslationStatus(u"识别文字中"_s);
    setTranslatedSegments({});

    // The pause runs from here, and the main thread has nothing else to do in it: the
    // result overlay's window is made, and the capture helper starts, meanwhile. The
    // helper grabs only once the pause is over.
    const QCoro::Task<> pause = m_services.clock->sleep(120ms);
    if (m_services.resultController)
        m_services.resultController->prepare(rect);
    std::unique_ptr<PendingCapture> ahead = startCaptureAhead(rect);
    co_await pause;
    if (!isCurrent(run))
        co_return;

    auto recognitionFailed = [this](const WorkflowError &error) {
        setOverlayStatus(u"识别失败"_s);
        setTranslationStatus(u"OCR 失败"_s);
        setLastErrorMessage(error.localizedDescription);
        showErrorAlert(u"识别或翻译失败"_s, m_lastErrorMessage);
        m_services.alerts->beep();
    };

    CaptureOutcome capture = co_await captureImage(rect, std::move(ahead));
    // The road ends through one exit that always removes the capture's file.
    const OnceOnExit fileGuard{
        [this, path = capture.result ? capture.result->filePath : QString()] { removeTemporaryFile(path); }};
    // The main thread served events while the helper ran: a newer selection may have begun.
    if (!isCurrent(run))
        co_return;
    if (capture.error) {
        recognitionFailed(*capture.error);
        co_return;
    }
    if (!capture.result) {
        setOverlayStatus(u"截图失败"_s);
        setLastErrorMessage(u"没有拿到有效的截图图像。"_s);
        showErrorAlert(u"截图失败"_s, m_lastErrorMessage);
        m_services.alerts->beep();
        co_return;
    }

    // The main thread serves events while the file is read; a newer selection, Escape or
    // the quit stops the reading, and nothing of it is shown.
    const std::stop_token stop = m_runStop.get_token();
    const RecognitionOutcome recognition = co_await recognizeText(capture.result->filePath, stop);
    pictureRead.now();
    if (!isCurrent(run))
        co_return;
    if (recognition.error) {
        recognitionFailed(*recognition.error);
        co_return;
    }
    const QString text = joinedText(recognition.lines).trimmed();
    setPrefersLightResultText(averageLuminance(capture.result->image) < 0.55);
    // The image is not needed past this point; a long online wait should not hold it.
    capture.result->image = QImage();

    if (text.isEmpty()) {
        if (Permissions::screenRecording(*m_services.permissions) == PermissionState::missing) {
            setOverlayStatus(u"缺少屏幕录制权限"_s);
            setTranslationStatus(u"等待授权"_s);
            setLastErrorMessage(
                u"还没有授予屏幕录制权限，或授权仍在确认中。请回到设置页等待状态确认；超过 30 秒仍显示未授权，再重新检查系统设置。"_s);
            showErrorAlert(u"缺少屏幕录制权限"_s, m_lastErrorMessage);
        } else {
            setOverlayStatus(u"没有识别到文字"_s);
            setTranslationStatus(u"OCR 结果为空"_s);
            setLastErrorMessage(
                u"所选区域里没有识别到可翻译文字。可以试试扩大一点范围，或重新框选对比更清晰的文字。"_s);
            showErrorAlert(u"没有识别到文字"_s, m_lastErrorMessage);
        }
        m_services.alerts->beep();
        co_return;
    }

    setSourceText(text);
    setSourceSegments(recognition.lines);
    setOverlayStatus(u"已完成截图"_s);
    setTranslationStatus(u"准备翻译"_s);
    m_cachedResults.clear();

    if (m_services.settings->copyMode() == CopyMode::source)
        copyToPasteboard(text);

    if (currentTranslationProvider() == TranslationProvider::deepseek) {
        setTranslationRequest(makeTranslationRequest(text));
        setActiveResultProvider(TranslationProvider::deepseek);
        if (m_services.resultController)
            m_services.resultController->present(rect, text);
        co_await translateWithDeepSeek(text);
        co_return;
    }

    const TranslationRequest request = makeTranslationRequest(text);
    TranslationResourceChecker &checker = *m_services.resourceChecker;
    switch (checker.state(request.configuration)) {
    case TranslationResourceState::unknown:
        co_await checker.refresh();
        break;
    case TranslationResourceState::unsupported:
        // "Unsupported" may be an answer from while the local service was down; only a
        // fresh answer may refuse the direction.
        co_await checker.refreshOrJoin();
        break;
    case TranslationResourceState::installed:
    case TranslationResourceState::supported:
        break;
    }
    if (!isCurrent(run))
        co_return;
    if (const auto failure = resourceFailureMessage(request.configuration)) {
        refuseDirection(*failure);
        co_return;
    }
    setTranslationRequest(request);
    setActiveResultProvider(TranslationProvider::apple);
    if (m_services.resultController)
        m_services.resultController->present(rect, text);
}

void AppWorkflow::endCurrentRuns()
{
    ++m_runGeneration;
    m_runStop.request_stop();
    m_runStop = std::stop_source();
}

void AppWorkflow::abandonSelections()
{
    endCurrentRuns();
    // Helpers end before their files go, so that none writes one afterwards.
    m_services.captureCommand->endAll();
    for (const QString &path : QSet<QString>(m_temporaryFiles))
        removeTemporaryFile(path);
}

QCoro::Task<> AppWorkflow::finishSelections(std::chrono::milliseconds limit)
{
    if (m_selectionsReading > 0)
        co_await qCoro(this, &AppWorkflow::selectionsSettled, limit);
}

void AppWorkflow::refuseDirection(const TranslationFailureDescriptor &failure)
{
    setOverlayStatus(failure.overlayStatus);
    setTranslationStatus(failure.translationStatus);
    setLastErrorMessage(failure.message);
    showErrorAlert(failure.title, failure.message);
    m_services.alerts->beep();
}

void AppWorkflow::showErrorAlert(const QString &title, const QString &message)
{
    m_services.alerts->showWarning(title, message, alertSymbol, alertButton);
}

TranslationProvider AppWorkflow::currentTranslationProvider() const
{
    return m_services.settings->translationProvider();
}
