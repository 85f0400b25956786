#pragma once

// Recording stand-ins for the platform seams, shared by the tests.

#include "platform/Alerts.h"
#include "platform/DisplayServer.h"
#include "platform/Pasteboard.h"
#include "platform/Permissions.h"
#include "platform/ScreenGeometry.h"
#include "platform/SecretStore.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <utility>

#include <qcoro/qcorosignal.h>

struct RecordedAlert {
    QString title;
    QString message;
    QString symbolName;
    QString buttonText;
};

class FakeAlertPresenter : public AlertPresenter
{
public:
    void showWarning(const QString &title, const QString &message, const QString &symbolName,
                     const QString &buttonText) override
    {
        alerts.append({title, message, symbolName, buttonText});
        events.append(QStringLiteral("alert"));
        if (whileShown) {
            const std::function<void()> run = std::exchange(whileShown, nullptr);
            showing = true;
            run();
            showing = false;
        }
    }
    void beep() override { events.append(QStringLiteral("beep")); }
    bool isShowing() const override { return showing; }

    // Runs once, while the next alert is up: what the user does before answering it.
    std::function<void()> whileShown;

    QList<RecordedAlert> alerts;
    QStringList events; // "alert" and "beep" in the order they happened
    bool showing = false;
};

class FakePasteboard : public Pasteboard
{
public:
    void setText(const QString &text) override { copies.append(text); }
    QStringList copies;
};

class FakePermissions : public PermissionProvider
{
public:
    bool screenCaptureAllowed() const override
    {
        ++screenCaptureReads;
        return screenCapture;
    }
    bool accessibilityTrusted() const override { return accessibility; }
    void requestScreenCapture() override { ++screenCaptureRequests; }
    void promptAccessibility() override { ++accessibilityPrompts; }
    void openScreenCaptureSettings() override { ++settingsOpened; }
    bool screenCapture = true;
    bool accessibility = true;
    int screenCaptureRequests = 0;
    int accessibilityPrompts = 0;
    int settingsOpened = 0;
    mutable int screenCaptureReads = 0;
};

class FakeScreens : public ScreenProvider
{
public:
    QList<ScreenInfo> screens() const override { return list; }
    QPointF mouseLocation() const override { return mouse; }
    QList<ScreenInfo> list{{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), QStringLiteral("primary")}};
    QPointF mouse{100, 100};
};

// Answers at once from memory, or, while `holdReads` is set, keeps every read waiting
// until release(): a keyring whose unlock prompt is still open.
class FakeSecretStore : public QObject, public SecretStore
{
    Q_OBJECT
public:
    QCoro::Task<SecretRead> read(QString account) override
    {
        ++reads;
        if (holdReads)
            co_await qCoro(this, &FakeSecretStore::released);
        if (!available || !items.contains(account))
            co_return SecretRead{std::nullopt, !available};
        co_return SecretRead{items.value(account), false};
    }
    QCoro::Task<SecretChange> write(QString account, QString secret) override
    {
        ++writes;
        if (!available || failWrites)
            co_return SecretChange{QStringLiteral("没有找到可用的系统钥匙环服务。")};
        items.insert(account, secret);
        co_return SecretChange{};
    }
    QCoro::Task<SecretChange> remove(QString account) override
    {
        if (!available)
            co_return SecretChange{QStringLiteral("没有找到可用的系统钥匙环服务。")};
        items.remove(account);
        co_return SecretChange{};
    }
    // Lets every held read answer.
    void release()
    {
        holdReads = false;
        Q_EMIT released();
    }
    QMap<QString, QString> items;
    bool available = true;
    bool failWrites = false; // reads work, writes fail (a keyring that refuses new items)
    bool holdReads = false;
    int reads = 0;
    int writes = 0;

Q_SIGNALS:
    void released();
};

// Answers the compositor check with `compositor` and a grab with `screenPicture`; keeps the
// selection overlay's picture in a real cache. setCompositor() is a compositing manager
// starting or stopping while windows are open.
class FakeDisplayServer : public DisplayServer
{
public:
    bool compositorRunning() override
    {
        ++compositorChecks;
        return compositor;
    }
    QPixmap grabScreen(const QRectF &frame) override
    {
        grabs.append(frame);
        return screenPicture;
    }
    void rememberScreenPicture(const QRectF &frame, const QPixmap &picture) override
    {
        pictures.remember(frame, picture);
    }
    void compareScreenPictureWithCapture(const QRect &captureRect, const QImage &captured,
                                         const QRectF &primaryFrame) override
    {
        comparedCaptures.append(captureRect);
        pictures.compareWithCapture(captureRect, captured, primaryFrame);
    }
    QPixmap takeScreenPicture(const QRectF &frame) override { return pictures.take(frame); }
    void setOnAllDesktops(WId window) override { onAllDesktops.append(window); }

    void setCompositor(bool running)
    {
        compositor = running;
        Q_EMIT compositorRunningChanged(running);
    }

    bool compositor = false;
    QPixmap screenPicture;
    ScreenPictureCache pictures;
    int compositorChecks = 0;
    QList<QRectF> grabs;
    QList<QRect> comparedCaptures;
    QList<WId> onAllDesktops;
};
