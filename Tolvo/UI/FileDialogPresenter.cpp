#include "Tolvo/UI/FileDialogPresenter.hpp"

#include <QDir>
#include <QPointer>

#include "Tolvo/UI/DialogPlacement.hpp"

namespace tolvo::app {

namespace {
const QString allFilesFilter = QStringLiteral("All files (*)");
}

FileDialogPresenter::FileDialogPresenter(QObject* parent) : QObject(parent) {}

QFileDialog* FileDialogPresenter::buildFileDialog(QWidget* parent, const FileDialogRequest& request) {
    QWidget* window = parent != nullptr ? parent->window() : nullptr;
    auto* dialog = new QFileDialog(window, request.title);
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    DialogPlacement::centreOnWindow(dialog);
    dialog->setFilter(dialog->filter() | QDir::Hidden);
    dialog->setDirectory(request.directory.isEmpty() ? QDir::homePath() : request.directory);

    switch (request.kind) {
    case FileDialogKind::OpenFile:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogKind::SaveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!request.defaultSuffix.isEmpty()) dialog->setDefaultSuffix(request.defaultSuffix);
        if (!request.suggestedName.isEmpty()) dialog->selectFile(request.suggestedName);
        break;
    case FileDialogKind::ChooseFolder:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (request.kind != FileDialogKind::ChooseFolder) {
        QStringList filters = request.nameFilters;
        if (!filters.contains(allFilesFilter)) filters.append(allFilesFilter);
        dialog->setNameFilters(filters);
    }
    return dialog;
}

void FileDialogPresenter::choose(QWidget* parent, const FileDialogRequest& request, PathHandler onChosen) {
    if (!script_.empty()) {
        const std::optional<QString> answer = script_.front();
        script_.pop_front();
        recorded_.push_back(request);
        if (onChosen) onChosen(answer);
        return;
    }

    QFileDialog* dialog = buildFileDialog(parent, request);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> anchor(parent);
    const bool anchored = parent != nullptr;
    connect(dialog, &QFileDialog::finished, dialog, [dialog, anchor, anchored, onChosen = std::move(onChosen)](int result) {
        if (!onChosen || (anchored && anchor == nullptr)) return;
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            onChosen(QDir::cleanPath(QFileInfo(files.first()).absoluteFilePath()));
        else
            onChosen(std::nullopt);
    });
    dialog->open();
}

void FileDialogPresenter::scriptNextPath(const QString& path) { script_.emplace_back(path); }

void FileDialogPresenter::scriptNextCancel() { script_.emplace_back(std::nullopt); }

} // namespace tolvo::app
