#pragma once

#include "platform/LocalTranslation.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class SettingsStore;

// Availability of one direction of the on-device engine.
enum class TranslationResourceState { unknown, installed, supported, unsupported };

// Asks the on-device engine which of the two directions it can serve, keeps the answers
// and words them for the settings pages. Main thread only.
class TranslationResourceChecker : public QObject
{
    Q_OBJECT
public:
    // The application's checker, built at start-up.
    static TranslationResourceChecker &shared();

    TranslationResourceChecker(LocalTranslation::Engine &engine, SettingsStore &settings,
                               QObject *parent = nullptr);

    const QString &englishToChineseStatus() const { return m_englishToChineseStatus; }
    const QString &chineseToEnglishStatus() const { return m_chineseToEnglishStatus; }
    const QString &lastCheckedLabel() const { return m_lastCheckedLabel; }
    bool isChecking() const { return m_isChecking; }

    QCoro::Task<> runLaunchCheckIfNeeded();
    // Returns at once while a check is running.
    QCoro::Task<> refresh();
    // Checks, or when a check is already running, waits for that one to end instead of
    // starting a second: either way the states read afterwards are a fresh answer.
    QCoro::Task<> refreshOrJoin();
    TranslationResourceState state(const std::optional<LocalTranslation::Configuration> &configuration) const;

    static QString label(TranslationResourceState state);

Q_SIGNALS:
    void englishToChineseStatusChanged();
    void chineseToEnglishStatusChanged();
    void lastCheckedLabelChanged();
    void isCheckingChanged();

private:
    bool launchCheckEnabled() const;
    // One direction asked of the engine. The engine is passed in so a check that has
    // started keeps talking to the same engine.
    static QCoro::Task<TranslationResourceState> state(LocalTranslation::Engine &engine, QString source,
                                                       QString target);
    // Every write notifies, also when the value does not change.
    void setEnglishToChineseStatus(const QString &value);
    void setChineseToEnglishStatus(const QString &value);
    void setLastCheckedLabel(const QString &value);
    void setIsChecking(bool value);

    LocalTranslation::Engine &m_engine;
    SettingsStore &m_settings;
    QString m_englishToChineseStatus;
    QString m_chineseToEnglishStatus;
    QString m_lastCheckedLabel;
    bool m_isChecking = false;
    TranslationResourceState m_englishToChineseState = TranslationResourceState::unknown;
    TranslationResourceState m_chineseToEnglishState = TranslationResourceState::unknown;
};
