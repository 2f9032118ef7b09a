/*
 * Shows at most one non-blocking QFileDialog at a time over the window and turns the user's choice
 * into JSON for done. With multiple it answers a list of absolute, cleaned paths, without multiple
 * a single path, and null on cancel or an empty selection. showing_ is set before the dialog opens
 * and cleared when it finishes. A second open() in between fails at once.
 */
#include "system/FolderDialog.hpp"

#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <utility>

namespace orvane {

FolderDialog::FolderDialog(QWidget* window, QString startFolder)
    : window_(window), startFolder_(std::move(startFolder)) {}

void FolderDialog::open(const OpenDialogOptions& options,
                        std::function<void(ServiceResult<QJsonValue>)> done) {
    if (showing_) {
        done(failure(QStringLiteral("a dialog is already open")));
        return;
    }
    // window_ is a QPointer, so if the window is already gone the dialog is created without a
    // parent.
    auto* dialog = new QFileDialog(window_, options.title, startFolder_);
    // WA_DeleteOnClose deletes the dialog after it closes, and the connection below goes with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (options.directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    }
    showing_ = true;
    const bool multiple = options.multiple;
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [this, dialog, multiple, done = std::move(done)](int result) {
                         showing_ = false;
                         const QStringList chosen = dialog->selectedFiles();
                         if (result != QDialog::Accepted || chosen.isEmpty()) {
                             done(QJsonValue());
                             return;
                         }
                         QJsonArray paths;
                         for (const QString& path : chosen)
                             paths.append(QDir::cleanPath(QDir(path).absolutePath()));
                         done(multiple ? QJsonValue(paths) : paths.first());
                     });
    // open() shows the dialog window-modal and returns at once. The result only arrives through
    // finished.
    dialog->open();
}

}  // namespace orvane
