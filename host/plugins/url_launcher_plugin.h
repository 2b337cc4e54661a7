#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariant>

// Channel channels::urlLauncher.
//   "open" {"url", "mode": "inAppBrowserView" | "externalApplication"}
//       -> whether the address was opened
// There is no in-app browser view here: both modes open the page with the
// desktop's default handler. Only http and https addresses are opened; an
// address that does not parse fails.
class UrlLauncherPlugin : public QObject {
    Q_OBJECT
public:
    explicit UrlLauncherPlugin(QObject *parent = nullptr);

    QCoro::Task<QVariant> handle(QString method, QVariant arguments);
};
