#pragma once

// The message channels between the application library and the host's
// plug-ins. Header-only on purpose: the host uses it without linking App.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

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
// "setMenu": the menu bar the application wants. The host sends each pick
// back on this channel ("menuItemSelected" with {"id"}) through deliver().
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

// A deep copy of a plain value: strings and byte arrays get their own
// storage, so a value built over a caller's buffer (fromRawData) or shared
// with it can never change after it has crossed.
inline QVariant platformCopy(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return bytes.isNull() ? value : QVariant(QByteArray(bytes.constData(), bytes.size()));
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        return text.isNull() ? value : QVariant(QString(text.constData(), text.size()));
    }
    case QMetaType::QStringList: {
        QStringList copy;
        for (const auto &text : value.toStringList())
            copy << QString(text.constData(), text.size());
        return copy;
    }
    case QMetaType::QVariantList: {
        QVariantList copy;
        for (const auto &item : value.toList())
            copy << platformCopy(item);
        return copy;
    }
    case QMetaType::QVariantMap: {
        QVariantMap copy;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            copy.insert(QString(it.key().constData(), it.key().size()), platformCopy(it.value()));
        return copy;
    }
    default:
        return value;
    }
}

class PlatformMessenger {
public:
    virtual ~PlatformMessenger() = default;
    // Completes with the plug-in's result, or throws PlatformException.
    // Arguments and results are plain values (strings, numbers, byte arrays,
    // lists and maps of them), copied across; neither side keeps the other's.
    virtual QCoro::Task<QVariant> invoke(QString channel, QString method, QVariant arguments) = 0;

    // The other direction, for what the host starts (menu picks): App sets
    // one handler per channel, the host calls deliver(). A message for a
    // channel without a handler is dropped.
    using MessageHandler = std::function<void(QString method, QVariant arguments)>;

    void setMessageHandler(const QString &channel, MessageHandler handler) {
        for (auto &entry : _messageHandlers) {
            if (entry.first == channel) {
                entry.second = std::move(handler);
                return;
            }
        }
        _messageHandlers.emplace_back(channel, std::move(handler));
    }

    void deliver(const QString &channel, const QString &method, const QVariant &arguments) {
        MessageHandler handler;
        for (const auto &entry : _messageHandlers) {
            if (entry.first == channel)
                handler = entry.second;
        }
        if (handler)
            handler(method, platformCopy(arguments));
    }

private:
    std::vector<std::pair<QString, MessageHandler>> _messageHandlers;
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
        // The handler gets its own copy and the caller gets a copy of the
        // answer, as if both had crossed a process boundary.
        QVariant result = co_await handler(std::move(method), platformCopy(arguments));
        co_return platformCopy(result);
    }

private:
    std::vector<std::pair<QString, Handler>> _handlers;
};
