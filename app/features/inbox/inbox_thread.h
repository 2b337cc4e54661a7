#pragma once

#include "base/instant.h"
#include "base/json.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One inbox thread as the server sent it. Nothing is read until a getter
// asks; a getter whose member must be text throws models::ModelError (Type)
// when the member is absent or of another type.
struct InboxThread {
    // The thread object as it came.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();

    QString id() const;
    QString clientId() const;
    QString platform() const;
    QString status() const;         // "open" or "handled"
    QString label() const;          // "complaint", "lead", "question", "praise", "spam" or "none"
    QString accountHandle() const;  // the client's own account
    QString kind() const;           // "dm" or "comment"
    bool hidden() const;            // only the boolean true counts
    std::optional<QString> contextUrl() const;
    QString context() const;  // "" when absent
    QString author() const;   // "someone" when absent or empty
    QString text() const;     // "" when absent
    Instant at() const;

    bool isDm() const { return kind() == QLatin1String("dm"); }
};

// The key of one thread list. `clientId` none: every client.
struct InboxQuery {
    std::optional<QString> clientId;
    QString label = QStringLiteral("all");
    QString status = QStringLiteral("open");

    friend bool operator==(const InboxQuery &, const InboxQuery &) = default;
};

inline size_t qHash(const InboxQuery &q, size_t seed = 0) {
    return qHashMulti(seed, q.clientId.has_value(), q.clientId.value_or(QString()), q.label, q.status);
}

namespace inbox {

// The label pills of the list, in order, and the labels a thread can be given.
QStringList filterKeys();    // "all" and the five labels
QStringList threadLabels();  // the five labels, spam last
// What "all" asks the server for: every label but spam.
QStringList allLabels();

QString labelName(const QString &label);
// The pill colours of a label in the current theme: (tint, ink).
std::pair<QColor, QColor> labelColors(const QString &label, bool dark);
// What a label pill says; "" for "none" (it shows nothing).
QString labelPillText(const QString &label);

// The short time of a row, in the device's local time: "now", "09:05", "Mon", "3 Mar".
QString when(Instant at, const QDateTime &now = QDateTime::currentDateTime());
// The time under a message: "3 Mar, 09:05".
QString messageTime(Instant at);

// Cuts text to at most `max` characters, counted as code points, never
// splitting one.
QString limitText(const QString &text, int max);
int characterCount(const QString &text);
// How many UTF-16 units just before `caret` to take back so that `text` holds
// at most `max` characters: what was typed or pasted past the limit, never
// splitting a character. 0 when the text fits.
int overflowBefore(const QString &text, int caret, int max);

}  // namespace inbox
