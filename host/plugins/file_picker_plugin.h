#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

// Channel channels::filePicker. Dialogs are window-modal over the main window
// and awaited without a nested event loop.
//   "pickFiles" {"allowMultiple": bool = true, "extensions": [text]}
//       -> [absolute path], empty when the user cancels
//   "saveFile"  {"fileName": text, "bytes": bytes}
//       -> the written file's path, or null when the user chose no place
class FilePickerPlugin : public QObject {
    Q_OBJECT
public:
    explicit FilePickerPlugin(QWidget *window);

    QCoro::Task<QVariant> handle(QString method, QVariant arguments);

    // The name offered in the save dialog: only a file name, never a path.
    static QString suggestedName(const QString &fileName);

private:
    QCoro::Task<QVariant> pickFiles(QVariantMap arguments);
    QCoro::Task<QVariant> saveFile(QVariantMap arguments);

    QPointer<QWidget> _window;
};
