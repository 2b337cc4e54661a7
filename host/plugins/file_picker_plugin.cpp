/*
 * Answers the file picker channel with coroutines: handle() chooses the operation by method name,
 * and each operation builds a dialog, suspends in runDialog() until it closes, then turns the
 * selection into a result. The event loop keeps running meanwhile. The dialog is held by a handle
 * that frees it through deleteLater(), because the code after the wait resumes from within the
 * dialog's own signal.
 */
#include "plugins/file_picker_plugin.h"

#include "plugins/later_deleted.h"
#include "plugins/plugin_arguments.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

using DialogHandle = LaterDeleted<QFileDialog>;

// Runs the dialog window-modal and waits for it to close.
QCoro::Task<bool> runDialog(QFileDialog *dialog) {
    dialog->setWindowModality(Qt::WindowModal);
    // The wait on finished is set up before open(), so the signal can't fire while nothing
    // listens.
    auto finished = qCoro(dialog, &QDialog::finished);
    dialog->open();
    const int result = co_await std::move(finished);
    co_return result == QDialog::Accepted;
}

}  // namespace

FilePickerPlugin::FilePickerPlugin(QWidget *window) : QObject(window), _window(window) {}

QCoro::Task<QVariant> FilePickerPlugin::handle(QString method, QVariant arguments) {
    if (method == QLatin1String("pickFiles"))
        co_return co_await pickFiles(plugin_arguments::map(arguments));
    if (method == QLatin1String("saveFile"))
        co_return co_await saveFile(plugin_arguments::map(arguments));
    throw plugin_arguments::unknownMethod(channels::filePicker, method);
}

QString FilePickerPlugin::suggestedName(const QString &fileName) {
    // The name comes from data (a client's name, say); a separator in it
    // must not point the dialog at another folder.
    QString name = fileName;
    // Separators become dashes, so "../a" turns into "..-a". The null characters go before the dot
    // check: a name of two dots with a null between them becomes ".." and is then cleared.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    name.remove(QChar(0));
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    return name;
}

QCoro::Task<QVariant> FilePickerPlugin::pickFiles(QVariantMap arguments) {
    const bool allowMultiple = arguments.value(QStringLiteral("allowMultiple"), true).toBool();
    QStringList patterns;
    // Both cases are listed for each extension: "Mp4" gives *.mp4 and *.MP4. One without letters,
    // such as "001", gives a single pattern, as its two cases are equal.
    for (const auto &extension : arguments.value(QStringLiteral("extensions")).toStringList()) {
        patterns << QStringLiteral("*.") + extension.toLower();
        if (extension.toLower() != extension.toUpper())
            patterns << QStringLiteral("*.") + extension.toUpper();
    }

    DialogHandle dialog(new QFileDialog(_window));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!patterns.isEmpty())
        dialog->setNameFilter(QStringLiteral("Photos and videos (%1)").arg(patterns.join(QLatin1Char(' '))));
    if (!co_await runDialog(dialog.get()))
        co_return QStringList();

    QStringList paths;
    for (const auto &path : dialog->selectedFiles())
        paths << QFileInfo(path).absoluteFilePath();
    co_return paths;
}

QCoro::Task<QVariant> FilePickerPlugin::saveFile(QVariantMap arguments) {
    const QString name = suggestedName(plugin_arguments::requiredText(arguments, QStringLiteral("fileName")));
    const QVariant bytesValue = arguments.value(QStringLiteral("bytes"));
    // The type is checked before converting, because toByteArray() would also accept text and
    // would turn a missing value into an empty array, saving an empty file. An empty byte array
    // that was really passed is still written.
    if (bytesValue.typeId() != QMetaType::QByteArray)
        throw PlatformException(QStringLiteral("bad_arguments"), QStringLiteral("\"bytes\" must be bytes"));
    const QByteArray bytes = bytesValue.toByteArray();

    DialogHandle dialog(new QFileDialog(_window));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Without an existing Downloads folder the dialog keeps its own starting folder.
    if (!downloads.isEmpty() && QDir(downloads).exists())
        dialog->setDirectory(downloads);
    dialog->selectFile(name);
    if (!co_await runDialog(dialog.get()))
        co_return QVariant();
    const QString path = dialog->selectedFiles().value(0);
    if (path.isEmpty())
        co_return QVariant();

    QSaveFile file(path);
    // QSaveFile writes to a temporary file and commit() puts it in place, so a failed or short
    // write leaves an existing file at the path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformException(QStringLiteral("write_failed"),
                                QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    co_return path;
}
