#pragma once

#include "base/instant.h"
#include "base/json.h"
#include "data/models.h"
#include "features/composer/composer_draft.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the composer derives from its state each time it is drawn: the
// checks that block a submit, the server preview's request and answer, the
// confirmation line, the estimated X cost, the caption counters and the two
// footer lines. Plain functions over a plain picture of the state, so every
// rule can be tried without a window or a server.
namespace composer {

struct PreviewIssue {
    QString message{};
    bool blocking = false;

    static PreviewIssue fromJson(const json &j);
};

struct TargetPreview {
    QString platform{};
    QString handle{};
    QList<PreviewIssue> issues{};

    static TargetPreview fromJson(const json &j);
};

// The server's preview answer. Every field the server sends is required
// with its type, also those not kept; fromJson throws models::ModelError.
struct PreviewResult {
    double estimatedCostUsd = 0;
    QList<TargetPreview> targets{};

    static PreviewResult fromJson(const json &j);
};

// One account the post goes to, with what the composer holds for it.
struct ComposerTarget {
    Account account{};
    std::optional<QString> override{};  // set: the account has a caption of its own (also "")
    QString igFormat{};                 // "" reads as "feed"
};

struct ComposerFacts {
    std::optional<Client> client{};
    QStringList selectedAccountIds{};  // as chosen, cached or not
    QList<ComposerTarget> targets{};   // the cached ones among them, in order
    QString caption{};
    QStringList threadParts{};  // as typed
    int attachments = 0;        // every tile of the strip
    int failedAttachments = 0;  // tiles whose upload failed
    bool uploading = false;
    ComposerWhen when = ComposerWhen::queue;
    std::optional<Instant> pickedTime{};
    std::optional<Instant> queueSlot{};
    std::optional<PreviewResult> preview{};
    bool previewStale = false;
    Instant now{};
};

// "Instagram" for "instagram", "X" for "x", the platform text otherwise.
QString platformLabel(const QString &platform);
bool isUsable(const Account &account);

// The account's own caption when it has one (also an empty one), else the caption.
QString textFor(const ComposerFacts &facts, const ComposerTarget &target);
// The thread parts that are not blank, trimmed or as typed.
QStringList threadTexts(const QStringList &parts, bool trimmed);
// A target's options: {"ig_format"} on Instagram, {"thread"} on X when it has parts, else {}.
json optionsFor(const ComposerTarget &target, const QStringList &threadParts);

QStringList localIssues(const ComposerFacts &facts);
QStringList serverIssues(const ComposerFacts &facts);
QStringList warnings(const ComposerFacts &facts);
QString confirmation(const ComposerFacts &facts);
double estimatedCost(const ComposerFacts &facts);

struct Counter {
    QString platform{};
    int count = 0;
    int limit = 0;
    // "danger" above the limit, "info" above 0.9 of it, else "muted".
    QString level{};
    QString accessibleLabel{};
};
QList<Counter> counters(const ComposerFacts &facts);

// The first issue (local, then server), or the confirmation.
QString messageLine(const ComposerFacts &facts);
// Time, cost, first warning and "Uploading…", joined by "  ·  ".
QString statusLine(const ComposerFacts &facts);

// The preview request's body; `readyMedia` in strip order.
json previewBody(const ComposerFacts &facts, const QList<PostMedia> &readyMedia);

}  // namespace composer
