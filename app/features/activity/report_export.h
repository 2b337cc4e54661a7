#pragma once

#include "base/instant.h"
#include "base/json.h"
#include "state/started_by_qml.h"

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppState;

// The export sheet's state: which report, over how many days, in which
// format, for the client selected when the sheet opened. The server renders
// the report; this fetches its bytes and hands them to the save panel.
class ReportExport : public QObject, public StartedByQml {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY choicesChanged)
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY choicesChanged)
    Q_PROPERTY(QString exportFormat READ exportFormat WRITE setExportFormat NOTIFY choicesChanged)
    Q_PROPERTY(QString effectiveFormat READ effectiveFormat NOTIFY choicesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The client's name, or "All clients".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY clientChanged)

public:
    explicit ReportExport(QObject *parent = nullptr);

    // Reads the selected client of `state` once; QML-made sheets use the
    // application's state.
    void start(AppState *state) override;

    QString kind() const { return _kind; }
    void setKind(const QString &kind);
    int days() const { return _days; }
    void setDays(int days);
    QString exportFormat() const { return _exportFormat; }
    void setExportFormat(const QString &format);
    QString effectiveFormat() const;
    bool busy() const { return _busy; }
    QString subtitle() const;

    // "/api/reports/activity.pdf" and the like.
    static QString reportPath(const QString &kind, const QString &format);
    static json reportQuery(const std::optional<QString> &clientId, int days, Instant now);
    // "tamber-work-log-acme-studio-20261216.pdf": the client's name lower-cased
    // with spaces as hyphens, "all" without a client.
    static QString suggestedFileName(const QString &kind, const std::optional<QString> &clientName,
                                     const QString &format, const QDate &localDate);

    // Downloads and saves. True when the sheet is to close (also after a
    // cancelled save panel); false after a server refusal, shown as a notice.
    QCoro::Task<bool> run();
    // From QML: runs the export; closeRequested() follows when it is done.
    Q_INVOKABLE void exportReport();

signals:
    void choicesChanged();
    void busyChanged();
    void clientChanged();
    void closeRequested();

private:
    void _setBusy(bool busy);

    QPointer<AppState> _state;
    std::optional<QString> _clientId;
    std::optional<QString> _clientName;
    QString _kind = QStringLiteral("activity");
    int _days = 30;
    QString _exportFormat = QStringLiteral("pdf");
    bool _busy = false;
};
