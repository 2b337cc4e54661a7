#pragma once

// When the composer's post goes out: the choice (queue, a picked time, now
// or a draft), the picked time and the client's next free queue slot. Part
// of a ComposerState (its `when`), which fetches the slot and gives the
// client's zone.
//
// - Choosing "pick" without a time, and `chooseTime()`, emit
//   `timeSheetRequested(initial, zone)`: open the date-and-time sheet and
//   hand a chosen instant to `setPickedTime` (nothing on cancel).
// - What the person changes here emits `edited` after its notify signal;
//   what the composer sets (opening, a restored draft, the slot) does not.

#include "base/instant.h"
#include "features/composer/composer_draft.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class ComposerState;

class ComposerSchedule : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of a ComposerState")

    // "queue", "pick", "now" or "draft".
    Q_PROPERTY(QString choice READ choiceName NOTIFY valueChanged)
    Q_PROPERTY(bool hasPickedTime READ hasPickedTime NOTIFY valueChanged)
    Q_PROPERTY(QDateTime pickedTime READ pickedTime NOTIFY valueChanged)
    Q_PROPERTY(bool hasQueueSlot READ hasQueueSlot NOTIFY queueSlotChanged)
    Q_PROPERTY(QDateTime queueSlot READ queueSlot NOTIFY queueSlotChanged)
    // The line under the "When" control ("Next free slot: …", "Choose a date and time", …).
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)

public:
    explicit ComposerSchedule(ComposerState *composer);

    ComposerWhen choice() const { return _choice; }
    QString choiceName() const { return composer::whenName(_choice); }
    // Sets the choice; "pick" without a time asks for one (timeSheetRequested).
    Q_INVOKABLE void choose(const QString &when);
    void choose(ComposerWhen when);

    bool hasPickedTime() const { return _pickedTime.has_value(); }
    QDateTime pickedTime() const;
    std::optional<Instant> pickedInstant() const { return _pickedTime; }
    Q_INVOKABLE void setPickedTime(const QDateTime &time);
    void setPickedInstant(Instant at);

    bool hasQueueSlot() const { return _queueSlot.has_value(); }
    QDateTime queueSlot() const;
    std::optional<Instant> queueSlotInstant() const { return _queueSlot; }

    QString description() const;
    // Asks for the date-and-time sheet (with a client only).
    Q_INVOKABLE void chooseTime();

    // The composer's own settings: as it opens or restores a draft, and the
    // slot it fetched (none while the client's is not known).
    void restore(ComposerWhen when, std::optional<Instant> picked);
    void setQueueSlot(std::optional<Instant> slot);

signals:
    void valueChanged();
    void queueSlotChanged();
    void descriptionChanged();
    void edited();
    // Open the date-and-time sheet with this start and zone.
    void timeSheetRequested(const QDateTime &initial, const QString &zone);

private:
    ComposerState *_composer;
    ComposerWhen _choice = ComposerWhen::queue;
    std::optional<Instant> _pickedTime;
    std::optional<Instant> _queueSlot;
};
