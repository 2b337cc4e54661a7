#pragma once

#include "data/models.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class ApiClient;
class QJSEngine;
class QQmlEngine;
class QQuickItem;

// The media library sheet's state: one client's uploaded photos and videos,
// read from the server on every opening, and the ones picked, in the order
// they were picked. Rows are the loaded items in the server's order.
class MediaLibraryState : public QAbstractListModel {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT
    QML_UNCREATABLE("Made by MediaLibrary.showMediaLibrary")

    Q_PROPERTY(QString clientId READ clientId CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY stateChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY selectionChanged)

public:
    static constexpr int limit = 300;

    enum Role { IdRole = Qt::UserRole + 1, FilenameRole, KindRole, BriefRole, NumberRole, SelectedRole, LabelRole };
    Q_ENUM(Role)

    MediaLibraryState(ApiClient *api, QString clientId, QObject *parent = nullptr);

    QString clientId() const { return _clientId; }
    // No answer yet and no failure: the loading grid shows.
    bool loading() const { return !_items && _error.isEmpty(); }
    bool loaded() const { return _items.has_value(); }
    QString error() const { return _error; }
    int selectedCount() const { return int(_selectedIds.size()); }
    QString subtitle() const;
    const QStringList &selectedIds() const { return _selectedIds; }
    // The place of an item in the selection, from 1; 0 when not selected.
    int numberOf(const QString &id) const { return int(_selectedIds.indexOf(id)) + 1; }

    // Sends the request; the answer lands only while this state still exists.
    void load();
    // "Try again": back to the loading grid, then a new load.
    Q_INVOKABLE void retry();
    // A tap on a tile: out of the selection when it is in, else appended.
    Q_INVOKABLE void toggle(const QString &id);
    // The loaded item of every selected id, in selection order.
    QList<MediaItem> chosen() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void stateChanged();
    void selectionChanged();

private:
    static QCoro::Task<> _load(QPointer<MediaLibraryState> self, ApiClient *api, QString clientId);
    void _setItems(QList<MediaItem> items);

    ApiClient *_api;
    QString _clientId;
    std::optional<QList<MediaItem>> _items;
    QString _error;
    QStringList _selectedIds;
};

// `media_library.showMediaLibrary`: picks media already uploaded for a client.
class MediaLibrary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double sheetWidth = 720;

    static MediaLibrary *instance();
    static MediaLibrary *create(QQmlEngine *, QJSEngine *);

    // Opens the library of `clientId` over `context`'s window; the chosen
    // items in selection order on "Add", none when it was closed otherwise.
    // `api` defaults to the application's server client.
    QCoro::Task<std::optional<QList<MediaItem>>> showMediaLibrary(QQuickItem *context, QString clientId,
                                                                  ApiClient *api = nullptr);
    // For QML: completes with a list of item maps (JSON keys), or undefined.
    Q_INVOKABLE QCoro::QmlTask showMediaLibraryQml(QQuickItem *context, const QString &clientId);

    // The item as the views and drafts read it: its JSON keys.
    static QVariantMap itemMap(const MediaItem &item);
    static QVariantMap briefMap(const MediaBrief &brief);

    // The open sheet's state (tests look at it).
    MediaLibraryState *current() const { return _current; }

private:
    MediaLibrary() = default;
    QCoro::Task<QVariant> _showValue(QQuickItem *context, QString clientId);
    QPointer<MediaLibraryState> _current;
};
