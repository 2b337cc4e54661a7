#pragma once

#include "base/json.h"
#include "data/models.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class AppState;

// The client editor's state: seeded once from the client it edits (or the
// defaults of a new client) and sent to the server only by save(); nothing
// is written while editing.
class ClientEditorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The client's JSON as a map; an empty map for a new client. Seeds the
    // fields when set.
    Q_PROPERTY(QVariantMap client READ clientMap WRITE setClientMap NOTIFY clientChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY clientChanged)
    Q_PROPERTY(QString title READ title NOTIFY clientChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString zone READ zone WRITE setZone NOTIFY zoneChanged)
    // The zone with every "_" as a space; and its short name.
    Q_PROPERTY(QString zoneLabel READ zoneLabel NOTIFY zoneChanged)
    Q_PROPERTY(QString zoneShort READ zoneShort NOTIFY zoneChanged)
    Q_PROPERTY(QStringList times READ times NOTIFY timesChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool showsNotes READ showsNotes NOTIFY showsNotesChanged)
    Q_PROPERTY(QStringList palette READ palette CONSTANT)

public:
    static constexpr auto defaultColor = "#007AFF";

    explicit ClientEditorState(QObject *parent = nullptr, AppState *state = nullptr);

    static const QStringList &clientPalette();

    QVariantMap clientMap() const { return _clientMap; }
    void setClientMap(const QVariantMap &client);
    void setClient(std::optional<Client> client);
    bool isNew() const { return !_client.has_value(); }
    QString title() const;
    QString name() const { return _name; }
    void setName(const QString &name);
    QString notes() const { return _notes; }
    void setNotes(const QString &notes);
    QString color() const { return _color; }
    void setColor(const QString &color);
    QString zone() const { return _zone; }
    void setZone(const QString &zone);
    QString zoneLabel() const;
    QString zoneShort() const;
    QStringList times() const { return _times; }
    bool saving() const { return _saving; }
    bool showsNotes() const;
    QStringList palette() const { return clientPalette(); }

    // Adds the time as "HH:mm" unless it is there already; the list stays in
    // the order of the day.
    Q_INVOKABLE void addTime(int hour, int minute);
    Q_INVOKABLE void removeTime(const QString &time);

    // The request body of a save; a client user's never carries "notes".
    json body() const;

    // Creates or changes the client on the server, syncs, and selects a new
    // client. True when the editor may close.
    QCoro::Task<bool> saveTask();
    Q_INVOKABLE QCoro::QmlTask save();

signals:
    void clientChanged();
    void nameChanged();
    void notesChanged();
    void colorChanged();
    void zoneChanged();
    void timesChanged();
    void savingChanged();
    void showsNotesChanged();

private:
    void _setSaving(bool saving);

    QPointer<AppState> _state;
    QVariantMap _clientMap;
    std::optional<Client> _client;
    QString _name;
    QString _notes;
    QString _color = QString::fromLatin1(defaultColor);
    QString _zone = QStringLiteral("UTC");
    QStringList _times;
    bool _saving = false;
};
