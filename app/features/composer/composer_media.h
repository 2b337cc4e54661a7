#pragma once

// The composer's media strip: the attachments of the post in strip order,
// the uploads they wait for, and what the strip's tiles do. Part of a
// ComposerState (its `media`), which it asks for the client and whether the
// composer is still shown.
//
// - Every change of the tiles emits `attachmentsChanged`; one that changes
//   the post (a tile added from the library, an upload landed, a crop, a
//   move, a removal) then also `edited`, and one that only moves an
//   upload's state `uploadStateChanged`.

#include "data/models.h"
#include "features/composer/composer_draft.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractItemModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class AppState;
class ComposerRows;
class ComposerState;
class UploadTask;
struct PickedFile;

class ComposerMedia : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of a ComposerState")

    // Roles: key, mediaId, taskId, fileName, kind ("image", "video" or ""),
    // storageKey, thumbKey, width, height, crop ("4:5" when none), ready,
    // state ("ready", "uploading" or "failed"), progress (0 to 1), error,
    // item (the media brief's JSON as a map, for MediaThumb).
    Q_PROPERTY(QAbstractItemModel *attachments READ attachments CONSTANT)
    Q_PROPERTY(int attachmentCount READ attachmentCount NOTIFY attachmentsChanged)
    // The ready media for the previews: maps {media_id, position, crop, item}.
    Q_PROPERTY(QVariantList readyMedia READ readyMedia NOTIFY attachmentsChanged)
    // Some attachment is still uploading.
    Q_PROPERTY(bool uploading READ uploading NOTIFY attachmentsChanged)

public:
    // How often a tile looks at its upload; tests shorten it.
    static inline std::chrono::milliseconds uploadPollInterval{250};

    ComposerMedia(AppState *state, ComposerState *composer);

    QAbstractItemModel *attachments() const;
    int attachmentCount() const { return int(_attachments.size()); }
    QVariantList readyMedia() const;
    bool uploading() const;
    int failedCount() const;
    // The ready tiles as the post carries them, positioned by strip order.
    QList<PostMedia> postMedia() const;
    QList<composer::DraftMedia> draftMedia() const;

    // Opens the platform's file picker and uploads what is chosen.
    Q_INVOKABLE void pickFiles();
    QCoro::Task<> pickFilesTask();
    // Uploads each file the upload manager takes, appending a tile each.
    void addFiles(const QList<PickedFile> &files);
    // Media library items (MediaItem JSON maps) not yet in the strip.
    Q_INVOKABLE void addFromLibrary(const QVariantList &items);
    void addLibraryItems(const QList<MediaItem> &items);
    Q_INVOKABLE void retryUpload(int index);
    Q_INVOKABLE void removeAttachment(int index);
    // 1:1 → 4:5 → 9:16 → 1:1; none counts as 4:5.
    Q_INVOKABLE void cycleCrop(int index);
    // Ready tiles only.
    Q_INVOKABLE void moveAttachment(int from, int to);
    static QString nextCrop(const std::optional<QString> &crop);

    // Tiles for media already on the server (a draft, an edited post) in
    // place of the strip; uploads still running go on, they just leave it.
    void replaceWithReady(const QList<composer::DraftMedia> &media);

signals:
    void attachmentsChanged();
    void edited();
    void uploadStateChanged();

private:
    struct Attachment {
        int key = 0;
        std::optional<QString> mediaId{};
        std::optional<MediaBrief> item{};
        QPointer<UploadTask> task{};
        std::optional<QString> crop{};
        bool ready() const { return mediaId.has_value() && item.has_value(); }
        bool failed() const;
    };

    bool _shown() const;
    int _indexOf(int key) const;
    void _appendReady(const QString &mediaId, const MediaBrief &item, const std::optional<QString> &crop);
    QCoro::Task<> _awaitUpload(int key);
    void _sync();

    AppState *_state;
    ComposerState *_composer;
    QList<Attachment> _attachments;
    int _nextKey = 1;
    ComposerRows *_rows;
};
