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
#include <QStringList>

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
    }
    void beep() override { events.append(QStringLiteral("beep")); }

    QList<RecordedAlert> alerts;
    QStringList events; // "alert" and "beep" in the order they happened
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

class FakeSecretStore : public SecretStore
{
public:
    std::optional<QString> read(const QString &account, bool *unavailable = nullptr) override
    {
        ++reads;
        if (unavailable)
            *unavailable = !available;
        if (!available || !items.contains(account))
            return std::nullopt;
        return items.value(account);
    }
    bool write(const QString &account, const QString &secret) override
    {
        ++writes;
        if (!available || failWrites)
            return false;
        items.insert(account, secret);
        return true;
    }
    bool remove(const QString &account) override
    {
        if (!available)
            return false;
        items.remove(account);
        return true;
    }
    QMap<QString, QString> items;
    bool available = true;
    bool failWrites = false; // reads work, writes fail (a keyring that refuses new items)
    int reads = 0;
    int writes = 0;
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
