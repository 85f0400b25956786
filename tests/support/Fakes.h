#pragma once

// Recording stand-ins for the platform seams and the overlays, shared by the tests.

#include "platform/Alerts.h"
#include "platform/Pasteboard.h"
#include "platform/Permissions.h"
#include "platform/ScreenGeometry.h"
#include "platform/SecretStore.h"
#include "workflow/OverlayPresenters.h"
#include "core/PinnedTranslationSnapshot.h"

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

class FakeSelectionOverlay : public SelectionOverlayPresenter
{
public:
    void present(std::function<void(QRectF)> onSelection, std::function<void()> onCancel) override
    {
        ++presentCount;
        selectionHandler = std::move(onSelection);
        cancelHandler = std::move(onCancel);
    }
    void forceDismiss() override { ++forceDismissCount; }
    int presentCount = 0;
    int forceDismissCount = 0;
    std::function<void(QRectF)> selectionHandler;
    std::function<void()> cancelHandler;
};

class FakeResultOverlay : public ResultOverlayPresenter
{
public:
    void present(const QRectF &around, const QString &sourceText) override
    {
        presented.append({around, sourceText});
    }
    void prepare(const QRectF &around) override { prepared.append(around); }
    void dismiss() override { ++dismissCount; }
    QRectF defaultResultFrame(const QRectF &selectionRect, const QString &, bool usesPositionedLayout) const override
    {
        lastFrameRequest = {selectionRect, usesPositionedLayout};
        return usesPositionedLayout ? selectionRect : selectionRect.adjusted(-6, -4, 14, 8);
    }
    QList<std::pair<QRectF, QString>> presented;
    QList<QRectF> prepared;
    int dismissCount = 0;
    mutable std::pair<QRectF, bool> lastFrameRequest;
};

class FakePinnedResults : public PinnedResultPresenter
{
public:
    void present(const PinnedTranslationSnapshot &snapshot) override { snapshots.append(snapshot); }
    QList<PinnedTranslationSnapshot> snapshots;
};
