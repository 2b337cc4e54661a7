/*
 * Keeps the posting choice, the picked time and the queue slot as separate values, so switching
 * the choice back and forth loses neither time, and words the current one as a line of text. The
 * composer supplies the zone and whether it is still shown; the person's setters do nothing once
 * it is not.
 */
#include "features/composer/composer_schedule.h"

#include "base/format.h"
#include "features/composer/composer_state.h"

ComposerSchedule::ComposerSchedule(ComposerState *composer) : QObject(composer), _composer(composer) {
    connect(this, &ComposerSchedule::valueChanged, this, &ComposerSchedule::descriptionChanged);
    connect(this, &ComposerSchedule::queueSlotChanged, this, &ComposerSchedule::descriptionChanged);
}

void ComposerSchedule::choose(const QString &when) { choose(composer::whenFromName(when)); }

void ComposerSchedule::choose(ComposerWhen when) {
    if (!_composer->shown())
        return;
    _choice = when;
    emit valueChanged();
    // The choice is already set and announced here, so a cancelled sheet leaves "pick" without a
    // time and the description asks for one.
    if (when == ComposerWhen::pick && !_pickedTime)
        chooseTime();
    emit edited();
}

QDateTime ComposerSchedule::pickedTime() const { return _pickedTime ? _pickedTime->toDateTime() : QDateTime(); }
QDateTime ComposerSchedule::queueSlot() const { return _queueSlot ? _queueSlot->toDateTime() : QDateTime(); }

QString ComposerSchedule::description() const {
    const QString z = _composer->zone();
    const auto at = [&](Instant t) {
        return format::formatWhen(t, z) + QStringLiteral(" (") + format::shortZone(z) + QStringLiteral(")");
    };
    switch (_choice) {
    case ComposerWhen::queue:
        if (_queueSlot)
            return QStringLiteral("Next free slot: ") + at(*_queueSlot);
        if (!_composer->clientHasPostingTimes())
            return QStringLiteral("No posting times set for this client");
        return QStringLiteral("Finding the next free slot…");
    case ComposerWhen::pick:
        return _pickedTime ? at(*_pickedTime) : QStringLiteral("Choose a date and time");
    case ComposerWhen::now:
        return QStringLiteral("Publishes as soon as you tap Post Now");
    case ComposerWhen::draft:
        return QStringLiteral("Saved for later; it won't be published");
    }
    return QString();
}

void ComposerSchedule::chooseTime() {
    if (!_composer->hasClient() || !_composer->shown())
        return;
    // A time picked earlier wins over the queue slot; with neither, the sheet gets an invalid
    // QDateTime.
    const std::optional<Instant> initial = _pickedTime ? _pickedTime : _queueSlot;
    emit timeSheetRequested(initial ? initial->toDateTime() : QDateTime(), _composer->zone());
}

void ComposerSchedule::setPickedTime(const QDateTime &time) {
    // An invalid time is dropped, so the time held before stays.
    if (time.isValid())
        setPickedInstant(Instant::fromDateTime(time));
}

void ComposerSchedule::setPickedInstant(Instant at) {
    if (!_composer->shown())
        return;
    _pickedTime = at;
    emit valueChanged();
    emit edited();
}

// Both values are replaced together: passing no time clears a picked one.
void ComposerSchedule::restore(ComposerWhen when, std::optional<Instant> picked) {
    _choice = when;
    _pickedTime = picked;
    emit valueChanged();
}

void ComposerSchedule::setQueueSlot(std::optional<Instant> slot) {
    _queueSlot = slot;
    emit queueSlotChanged();
}
