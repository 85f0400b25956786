#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Starting the application when the user logs in, through the XDG autostart entry
// ~/.config/autostart/quorvane.desktop (XDG_CONFIG_HOME honoured). The entry's presence
// is the registration; it is published as a Boolean and a status text for the
// preferences page. Main thread only; the file operations are synchronous.
class LaunchAtLoginManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
public:
    // What the autostart entry says about the application.
    enum class Status { notRegistered, enabled, requiresApproval, notFound, unknown };

    // The application's manager (over the user's autostart folder and this executable),
    // built at start-up.
    static LaunchAtLoginManager &shared();

    // entryPath: the autostart entry to read and write. executablePath: what the entry
    // starts; empty when the running executable cannot be located. Reads the status.
    LaunchAtLoginManager(const QString &entryPath, const QString &executablePath, QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    const QString &statusMessage() const { return m_statusMessage; }

    // Reads the entry and sets both fields.
    void refresh();
    // Writes (true) or removes (false) the entry, then refreshes; a failure is reported
    // only through the status text ("设置失败：" and a description).
    void setEnabled(bool enabled);

    Status status() const;
    static QString statusText(Status status);
    // The user's autostart entry: $XDG_CONFIG_HOME/autostart/quorvane.desktop.
    static QString defaultEntryPath();
    // One Exec argument quoted by the rules of the desktop entry format, ready to be
    // written as the value of an Exec key.
    static QString execArgument(const QString &argument);
    // The whole entry that starts `executablePath`.
    static QByteArray entryContents(const QString &executablePath);

Q_SIGNALS:
    // Every write notifies, also when the value does not change.
    void isEnabledChanged();
    void statusMessageChanged();

private:
    void setIsEnabled(bool value);
    void setStatusMessage(const QString &value);
    // nullopt on success, else a description of what went wrong.
    std::optional<QString> writeEntry() const;
    std::optional<QString> removeEntry() const;

    QString m_entryPath;
    QString m_executablePath;
    bool m_isEnabled = false;
    QString m_statusMessage;
};
