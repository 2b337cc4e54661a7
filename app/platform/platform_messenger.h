#pragma once

// The message channels between the application library and the host's
// plug-ins. Header-only on purpose: the host uses it without linking App.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace channels {
// Pick media files ("pickFiles") and save bytes where the user chooses ("saveFile").
inline constexpr auto filePicker = "marrowby/file_picker";
// "initialize", "requestPermissions", "show".
inline constexpr auto localNotifications = "marrowby/local_notifications";
// "read", "write", "delete" of string values by key.
inline constexpr auto secureStorage = "marrowby/secure_storage";
// "open" a URL in the default browser.
inline constexpr auto urlLauncher = "marrowby/url_launcher";
// "setMenu": the menu bar the application wants; the host answers menu picks
// through the messenger's menu callback.
inline constexpr auto menu = "marrowby/menu";
}  // namespace channels

// A failure answered by a plug-in (or a channel nobody serves).
class PlatformException : public std::runtime_error {
public:
    PlatformException(QString code, QString message)
        : std::runtime_error(message.toStdString()), _code(std::move(code)), _message(std::move(message)) {}
    const QString &code() const { return _code; }
    const QString &message() const { return _message; }

private:
    QString _code;
    QString _message;
};

class PlatformMessenger {
public:
    virtual ~PlatformMessenger() = default;
    // Completes with the plug-in's result, or throws PlatformException.
    // Arguments and results are plain values (strings, numbers, byte arrays,
    // lists and maps of them), copied across; neither side keeps the other's.
    virtual QCoro::Task<QVariant> invoke(QString channel, QString method, QVariant arguments) = 0;
};

// Routes each channel to the handler registered for it. The host registers
// its plug-ins on one of these; tests register in-memory fakes.
class ChannelMessenger : public PlatformMessenger {
public:
    using Handler = std::function<QCoro::Task<QVariant>(QString method, QVariant arguments)>;

    void registerChannel(const QString &channel, Handler handler) {
        for (auto &entry : _handlers) {
            if (entry.first == channel) {
                entry.second = std::move(handler);
                return;
            }
        }
        _handlers.emplace_back(channel, std::move(handler));
    }

    // Channel names in the order they were first registered.
    QStringList channels() const {
        QStringList names;
        for (const auto &entry : _handlers)
            names << entry.first;
        return names;
    }

    QCoro::Task<QVariant> invoke(QString channel, QString method, QVariant arguments) override {
        Handler handler;
        for (const auto &entry : _handlers) {
            if (entry.first == channel)
                handler = entry.second;
        }
        if (!handler)
            throw PlatformException(QStringLiteral("no_plugin"),
                                    QStringLiteral("No plug-in answers on %1").arg(channel));
        co_return co_await handler(std::move(method), std::move(arguments));
    }

private:
    std::vector<std::pair<QString, Handler>> _handlers;
};
