/*
 * Turns the choices made on the export sheet into a download request and offers the resulting
 * bytes for saving. start() has to supply a state first, since run() gives up at once without one.
 * The setters accept only known values, so the path, query and file name are built from a fixed
 * set of kinds, formats and day counts. exportReport() wraps run() for QML and asks the sheet to
 * close only when run() returns true.
 */
#include "features/activity/report_export.h"

#include "base/async.h"
#include "base/format.h"
#include "core/widgets/call_and_notify.h"
#include "core/widgets/feedback.h"
#include "data/api/api_client.h"
#include "data/models.h"
#include "platform/platform_messenger.h"
#include "state/providers.h"
#include "state/save_file.h"

#include <QVariantMap>

ReportExport::ReportExport(QObject *parent) : QObject(parent) {}

void ReportExport::start(AppState *state) {
    if (_state || !state)
        return;
    // Id and name are copied here, so a client selected later changes neither the query nor the
    // subtitle. With no client both stay empty, which means all clients.
    _state = state;
    if (const auto &client = state->selectedClientProvider()->current()) {
        _clientId = client->id;
        _clientName = client->name;
    }
    emit clientChanged();
}

void ReportExport::setKind(const QString &kind) {
    if (_kind == kind || (kind != QLatin1String("activity") && kind != QLatin1String("sessions")))
        return;
    _kind = kind;
    emit choicesChanged();
}

void ReportExport::setDays(int days) {
    if (_days == days || (days != 7 && days != 30 && days != 90))
        return;
    _days = days;
    emit choicesChanged();
}

void ReportExport::setExportFormat(const QString &format) {
    if (_exportFormat == format || (format != QLatin1String("pdf") && format != QLatin1String("csv")))
        return;
    _exportFormat = format;
    emit choicesChanged();
}

QString ReportExport::effectiveFormat() const {
    // The chosen format is kept, not overwritten: "pdf" with "sessions" gives "csv", and going
    // back to "activity" gives "pdf" again.
    return _kind == QLatin1String("sessions") ? QStringLiteral("csv") : _exportFormat;
}

QString ReportExport::subtitle() const { return _clientName.value_or(QStringLiteral("All clients")); }

QString ReportExport::reportPath(const QString &kind, const QString &format) {
    return QStringLiteral("/api/reports/") + kind + QLatin1Char('.') + format;
}

json ReportExport::reportQuery(const std::optional<QString> &clientId, int days, Instant now) {
    json q = json::object();
    q["client_id"] = clientId ? json(clientId->toStdString()) : json(nullptr);
    // The range is whole 24-hour spans back from now, not calendar days: 7 days is 604,800
    // seconds, so it starts at the present time of day.
    q["from"] = models::formatInstant(now.plusSeconds(-qint64(days) * 24 * 3600)).toStdString();
    q["to"] = models::formatInstant(now).toStdString();
    return q;
}

QString ReportExport::suggestedFileName(const QString &kind, const std::optional<QString> &clientName,
                                        const QString &format, const QDate &localDate) {
    const QString what = kind == QLatin1String("sessions") ? QStringLiteral("sessions") : QStringLiteral("work-log");
    QString client = QStringLiteral("all");
    if (clientName)
        client = clientName->toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("tamber-") + what + QLatin1Char('-') + client + QLatin1Char('-') +
           localDate.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('.') + format;
}

QCoro::Task<bool> ReportExport::run() {
    if (_busy || !_state)
        co_return false;
    QPointer<ReportExport> self(this);
    _setBusy(true);
    // Everything the export needs is read before the first co_await, because the sheet may change
    // its choices or be destroyed while the download runs.
    const Instant now = Instant::now();
    const QString format = effectiveFormat();
    const QString kind = _kind;
    const std::optional<QString> clientName = _clientName;
    const QString path = reportPath(kind, format);
    const json query = reportQuery(_clientId, _days, now);
    ApiClient *api = _state->apiProvider();
    PlatformMessenger *messenger = _state->messenger();
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<QByteArray> call = api->download(path, query);
        bytes = co_await callAndNotify(self, std::move(call));
    } catch (...) {
        if (self)
            _setBusy(false);
        // Busy is lowered before the exception goes on; otherwise run() would refuse every later
        // export.
        throw;
    }
    if (!bytes) {
        if (self)
            _setBusy(false);
        co_return false;
    }
    // The date is taken after the download, so it can be a day later than the query's end when
    // midnight passes in between.
    const QDate today = format::inZone(Instant::now(), QString()).date();
    const QString name = save_file::safeName(suggestedFileName(kind, clientName, format, today));
    try {
        co_await save_file::offer(messenger, name, *bytes);
    } catch (...) {
        if (self)
            _setBusy(false);
        throw;
    }
    if (self)
        _setBusy(false);
    co_return true;
}

void ReportExport::exportReport() {
    QPointer<ReportExport> self(this);
    async::spawn([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const bool done = co_await self->run();
        // An exception from run() skips this too, leaving the sheet open.
        if (done && self)
            emit self->closeRequested();
    });
}

void ReportExport::_setBusy(bool busy) {
    if (_busy == busy)
        return;
    _busy = busy;
    emit busyChanged();
}
