#pragma once

#include "platform/LocalTranslation.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class TranslationResourceChecker;

// The "resources" page: prepares the local engine for one of the two directions ahead of
// the first translation that needs it (for the local service: fetches its model), and
// shows what the resource checker last found.
class TranslationResourceDownloadView : public QWidget
{
    Q_OBJECT
public:
    // Prepares with `engine`.
    TranslationResourceDownloadView(TranslationResourceChecker &checker, LocalTranslation::Engine &engine,
                                    QWidget *parent = nullptr);

    const QString &downloadStatus() const { return m_downloadStatus; }
    const std::optional<LocalTranslation::Configuration> &configuration() const { return m_configuration; }

private:
    // A press of a prepare button: every press prepares again, also for the pair already held.
    void prepare(const QString &source, const QString &target, const QString &preparingText);
    void setDownloadStatus(const QString &text);
    // One preparation. Only the latest press's run (its generation) may set the status;
    // an older run that still succeeds refreshes the rows, since the resources changed.
    static QCoro::Task<> runPreparation(QPointer<TranslationResourceDownloadView> page, quint64 generation,
                                        std::unique_ptr<LocalTranslation::Session> session,
                                        TranslationResourceChecker *checker);

    TranslationResourceChecker &m_checker;
    LocalTranslation::Engine *m_engine;
    std::optional<LocalTranslation::Configuration> m_configuration;
    QString m_downloadStatus;
    quint64 m_generation = 0;
    QLabel *m_statusLabel;
};
