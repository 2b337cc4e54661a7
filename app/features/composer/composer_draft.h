#pragma once

#include "base/instant.h"
#include "base/json.h"
#include "data/models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// When a composed post goes out: the client's next free slot, a chosen time,
// at once, or kept without publishing. The names are stored in drafts.
enum class ComposerWhen { queue, pick, now, draft };

namespace composer {

QString whenName(ComposerWhen when);
// "queue" for a name that is none of the four.
ComposerWhen whenFromName(const QString &name);

// One ready attachment as a draft keeps it.
struct DraftMedia {
    QString mediaId{};
    std::optional<QString> crop{};
    MediaBrief item{};
};

// The unsent post kept in `kv` under "composer:" + the draft key, so that
// the next composer for the same post can offer it again.
struct ComposerDraft {
    std::optional<QString> clientId{};
    QString caption{};
    QStringList accounts{};
    QList<std::pair<QString, QString>> overrides{};  // account id, text; in the order made
    QList<std::pair<QString, QString>> igFormats{};  // account id, format
    QStringList thread{};                            // every part as typed
    QList<DraftMedia> media{};                       // ready attachments in strip order
    ComposerWhen when = ComposerWhen::queue;
    std::optional<Instant> picked{};

    // Every key, always, in the stored order.
    json toJson() const;
    // Missing keys read as empty; unknown keys are ignored. A draft whose
    // keys hold the wrong kind of value (or whose media do not read) is
    // damaged and reads as none, so it can never half-restore.
    static std::optional<ComposerDraft> fromJson(const json &j);

    // A draft with neither caption nor media is not offered.
    bool worthOffering() const { return !caption.isEmpty() || !media.isEmpty(); }
};

}  // namespace composer
