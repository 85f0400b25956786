#pragma once

#include "support/CaptureFakes.h"
#include "support/FakeLocalEngine.h"
#include "support/FakePresenters.h"
#include "support/Fakes.h"
#include "support/TemporarySettingsStore.h"

#include "online/ConnectivityMonitor.h"
#include "online/DeepSeekTranslator.h"
#include "platform/Clock.h"
#include "platform/OllamaEngine.h"
#include "settings_store/DeepSeekKeyStore.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"
#include "workflow/TranslationResourceChecker.h"

#include <memory>

// One test's whole set of services: a recording fake for every platform seam and overlay,
// a settings store over a file of its own, the key store over the fake keychain, a
// resource checker on the fake engine, a connectivity monitor only the test reports to and
// a DeepSeek client. services() hands all of them to a workflow; a test that wants a real
// part (or a stub's client) replaces that field before making the workflow.
class TestServices
{
public:
    TestServices();
    ~TestServices();
    TestServices(const TestServices &) = delete;
    TestServices &operator=(const TestServices &) = delete;

    SettingsStore &settings() { return m_settings; }

    AppWorkflow::Services services();
    template<typename Workflow = AppWorkflow> std::unique_ptr<Workflow> makeWorkflow()
    {
        return std::make_unique<Workflow>(services());
    }

    FakeAlertPresenter alerts;
    FakePasteboard pasteboard;
    FakePermissions permissions;
    FakeScreens screens;
    FakeDisplayServer display;
    FakeSecretStore secrets;
    FakeSelectionOverlay selection;
    FakeResultOverlay result;
    FakePinnedResults pinned;
    FakeCaptureCommand capture;
    FakeTextRecognizer recognizer;
    FakeLocalEngine engine;
    // Real time by default; a test that paces the waits itself hands in a ManualClock.
    SystemClock clock;

private:
    TemporarySettingsStore m_settings;

public:
    DeepSeekKeyStore keyStore;
    TranslationResourceChecker checker;
    ConnectivityMonitor connectivity{ConnectivityMonitor::Source::manual};
    DeepSeekTranslator deepSeek{clock};
};

// The real platform parts for tests on a real X server: Qt's screens and display, the
// capture helper, Tesseract, the local engine at OLLAMA_HOST (read when this is made) and
// the session's permissions. applyTo() puts them into a set of services.
struct RealPlatform {
    void applyTo(AppWorkflow::Services &services);

    QtScreenProvider screens;
    X11DisplayServer display;
    ProcessCaptureCommand capture;
    TesseractTextRecognizer recognizer;
    // The real service's time-outs run on real time.
    SystemClock clock;
    LocalTranslation::OllamaEngine engine{clock};
    SessionPermissionProvider permissions;
};
