/*
 * Gathers one test's fakes into the set of services a workflow takes, and lets a test swap in real
 * platform parts. services() hands out pointers to members, so the set is usable only while this
 * object lives. RealPlatform::applyTo overwrites six of those pointers and leaves the rest on the
 * fakes.
 */
#include "support/TestServices.h"

// The key store and checker are declared after m_settings, clock, secrets and engine, so these are
// built before them.
TestServices::TestServices()
    : keyStore(secrets, m_settings, clock)
    , checker(engine, m_settings)
{
}

TestServices::~TestServices() = default;

AppWorkflow::Services TestServices::services()
{
    AppWorkflow::Services s;
    s.overlayController = &selection;
    s.resultController = &result;
    s.pinnedResultController = &pinned;
    s.captureCommand = &capture;
    s.textRecognizer = &recognizer;
    s.resourceChecker = &checker;
    s.connectivityMonitor = &connectivity;
    s.deepSeekTranslator = &deepSeek;
    s.settings = &m_settings;
    s.keyStore = &keyStore;
    s.alerts = &alerts;
    s.pasteboard = &pasteboard;
    s.screens = &screens;
    s.display = &display;
    s.permissions = &permissions;
    s.localEngine = &engine;
    s.clock = &clock;
    return s;
}

void RealPlatform::applyTo(AppWorkflow::Services &services)
{
    services.screens = &screens;
    services.display = &display;
    services.captureCommand = &capture;
    services.textRecognizer = &recognizer;
    services.localEngine = &engine;
    services.permissions = &permissions;
}
