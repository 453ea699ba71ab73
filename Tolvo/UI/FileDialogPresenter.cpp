#include "Tolvo/UI/FileDialogPresenter.hpp"

#include <algorithm>
#include <vector>

#include <QBoxLayout>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>

#include "Tolvo/Services/Lock/LockGate.hpp"
#include "Tolvo/UI/DialogPlacement.hpp"
#include "Tolvo/UI/PlainText.hpp"

namespace tolvo::app {

namespace {

// QFileDialog has no message of its own: the message goes in a row of its own above the dialog's
// grid of controls, which moves down one row.
void addMessage(QFileDialog* dialog, const QString& message) {
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    auto* label = plainLabel({}, dialog);
    label->setObjectName(QStringLiteral("fileDialogMessage"));
    label->setWordWrap(true);
    label->setText(message);
    label->setAccessibleName(message);
    dialog->setAccessibleDescription(message);
    if (grid == nullptr) {
        // Not Qt's own layout (a style or a later Qt may build it otherwise): the message still shows.
        if (auto* box = qobject_cast<QBoxLayout*>(dialog->layout())) box->insertWidget(0, label);
        return;
    }
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        Placed entry{};
        grid->getItemPosition(0, &entry.row, &entry.column, &entry.rowSpan, &entry.columnSpan);
        entry.item = grid->takeAt(0);
        placed.push_back(entry);
    }
    for (const Placed& entry : placed) grid->addItem(entry.item, entry.row + 1, entry.column, entry.rowSpan, entry.columnSpan);
    grid->addWidget(label, 0, 0, 1, std::max(1, grid->columnCount()));
}

} // namespace

const QString FileDialogPresenter::allFilesFilter = QStringLiteral("All files (*)");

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
    if (!request.acceptLabel.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    if (!request.message.isEmpty()) addMessage(dialog, request.message);
    return dialog;
}

void FileDialogPresenter::choose(QWidget* parent, const FileDialogRequest& request, PathHandler onChosen) {
    if (LockGate::refuses(lockGate_)) {
        if (onChosen) onChosen(std::nullopt);
        return;
    }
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
