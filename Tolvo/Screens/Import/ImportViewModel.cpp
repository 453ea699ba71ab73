#include "Tolvo/Screens/Import/ImportViewModel.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <QFile>
#include <QFileInfo>

#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Clipboard.hpp"
#include "Tolvo/Screens/Import/ImportText.hpp"
#include "Tolvo/Screens/Import/PasteParser.hpp"
#include "Tolvo/Services/SingleShotTimer.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"

namespace tolvo::app {

namespace {

struct FileRead {
    enum class Outcome { text, notText, tooLarge, unreadable } outcome = Outcome::unreadable;
    QString text;
};

// Only a regular file is read (a pipe or a device would block or never end), and only up to the
// limit: its size is checked before anything is read, and the read stops past the limit should the
// file grow meanwhile. The text must be UTF-8 without NUL bytes; a leading byte-order mark is not
// part of it.
FileRead readTextFile(const QString& path) {
    FileRead read;
    const QFileInfo info(path);
    if (!info.isFile()) return read;
    if (info.size() > importText::maximumFileBytes) {
        read.outcome = FileRead::Outcome::tooLarge;
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return read;
    QByteArray bytes = file.read(importText::maximumFileBytes + 1);
    if (file.error() != QFileDevice::NoError) return read;
    if (bytes.size() > importText::maximumFileBytes) {
        read.outcome = FileRead::Outcome::tooLarge;
        return read;
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!text::isValidUtf8(view) || view.find('\0') != std::string_view::npos) {
        read.outcome = FileRead::Outcome::notText;
        return read;
    }
    read.outcome = FileRead::Outcome::text;
    read.text = QString::fromUtf8(bytes);
    return read;
}

} // namespace

ImportViewModel::ImportViewModel(ModelContext& context, KeychainService* keychain, BackgroundWork& background,
                                 Clipboard* clipboard, std::unique_ptr<SingleShotTimer> resultTimer,
                                 std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment, QObject* parent)
    : QObject(parent), context_(context), keychain_(keychain), background_(background), clipboard_(clipboard),
      resultTimer_(std::move(resultTimer)), project_(std::move(project)), environment_(std::move(environment)) {
    // The warning on existing keys follows the store: another screen or program may add or remove one.
    contextObserver_ = context_.addChangeObserver([this](ModelContextChange) {
        if (parsedVariables_.empty() || importResult_) return;
        const auto before = existingKeyCount_;
        countExistingKeys();
        if (existingKeyCount_ != before) emit changed();
    });
}

ImportViewModel::~ImportViewModel() {
    context_.removeChangeObserver(contextObserver_);
    if (resultTimer_) resultTimer_->stop();
}

void ImportViewModel::setInputText(const QString& text) {
    if (text == inputText_) return;
    ++inputGeneration_;
    inputText_ = text;
    ++textGeneration_;
    startParse();
}

void ImportViewModel::replaceText(const QString& text, std::optional<QString> fileName) {
    ++inputGeneration_;
    fileMessage_.clear();
    const bool textChanged = text != inputText_;
    inputText_ = text;
    importedFileName_ = std::move(fileName);
    if (textChanged) {
        ++textGeneration_;
        emit inputTextReplaced();
        startParse();
    }
    emit changed();
}

void ImportViewModel::startParse() {
    if (inputText_.isEmpty()) {
        // Nothing to read; answering at once also drops any parse of an older text.
        applyParse(ParseFormat::unknown, {});
        return;
    }
    if (parseInFlight_) return; // the running parse's continuation starts the next one
    parseInFlight_ = true;
    const std::uint64_t generation = textGeneration_;
    std::string utf8 = inputText_.toStdString();
    background_.run<pasteParser::Parsed>(
        this, [utf8 = std::move(utf8)] { return pasteParser::parse(utf8); },
        [this, generation](pasteParser::Parsed parsed) {
            parseInFlight_ = false;
            if (generation != textGeneration_) {
                startParse();
                return;
            }
            applyParse(parsed.format, std::move(parsed.variables));
        });
    emit changed();
}

void ImportViewModel::applyParse(ParseFormat format, std::vector<ParsedVariable> variables) {
    detectedFormat_ = format;
    parsedVariables_ = std::move(variables);
    ++parseRevision_;
    countExistingKeys();
    emit changed();
}

void ImportViewModel::countExistingKeys() {
    existingKeyCount_ = 0;
    if (parsedVariables_.empty() || !project_ || !environment_ || environment_->isDeleted()) return;
    existingKeyCount_ = static_cast<std::int64_t>(ExistingKeys(*environment_, *project_).countExisting(parsedVariables_));
}

void ImportViewModel::setMarkAllAsSecrets(bool on) {
    if (on == markAllAsSecrets_) return;
    markAllAsSecrets_ = on;
    emit changed();
}

std::int64_t ImportViewModel::secretCount() const {
    return std::count_if(parsedVariables_.begin(), parsedVariables_.end(), [](const ParsedVariable& p) { return p.isSecret; });
}

std::optional<QString> ImportViewModel::existingKeyWarning() const {
    if (existingKeyCount_ == 0) return std::nullopt;
    return importText::alreadyExist(existingKeyCount_);
}

QString ImportViewModel::importButtonTitle() const {
    return importText::importCount(static_cast<qint64>(parsedVariables_.size()));
}

void ImportViewModel::pasteFromClipboard() {
    if (clipboard_ == nullptr) return;
    const auto text = clipboard_->text();
    if (!text) return;
    replaceText(*text, std::nullopt);
}

void ImportViewModel::clearInput() {
    parsedVariables_.clear();
    ++parseRevision_;
    existingKeyCount_ = 0;
    replaceText(QString(), std::nullopt);
}

void ImportViewModel::dropText(const QString& text) { replaceText(text, std::nullopt); }

void ImportViewModel::loadFile(const QString& path) {
    const std::uint64_t generation = ++inputGeneration_;
    const QString name = QFileInfo(path).fileName();
    background_.run<FileRead>(
        this, [path] { return readTextFile(path); },
        [this, generation, name](FileRead read) {
            // Whatever came in while the file was read (typing, a paste, a drop, "Clear", another file)
            // is newer than the file, and stays.
            if (generation != inputGeneration_) return;
            switch (read.outcome) {
            case FileRead::Outcome::text: replaceText(read.text, name); return;
            case FileRead::Outcome::notText: fileMessage_ = importText::notUtf8(name); break;
            case FileRead::Outcome::tooLarge: fileMessage_ = importText::tooLarge(name); break;
            case FileRead::Outcome::unreadable: fileMessage_ = importText::unreadable(name); break;
            }
            emit changed();
        });
}

ImportViewModel::Content ImportViewModel::content() const {
    if (showingConflicts_) return Content::conflicts;
    if (importResult_) return Content::result;
    return Content::form;
}

void ImportViewModel::startImport() {
    // While a parse runs, the list would be that of an older text.
    if (!canImport() || importResult_ || !project_ || !environment_ || storeWriteRefusal(context_)) return;
    auto split = findConflicts(parsedVariables_, *environment_, *project_);
    cleanVariables_ = std::move(split.clean);
    conflicts_ = std::move(split.conflicts);
    if (!conflicts_.empty()) {
        showingConflicts_ = true;
        emit changed();
        return;
    }
    runImport();
}

void ImportViewModel::runImport() {
    if (isImporting_ || importResult_ || storeWriteRefusal(context_)) return;
    // Busy before anything starts, so a second press finds the import running.
    isImporting_ = true;
    showingConflicts_ = false;
    emit changed();
    ImportRoutine* routine = ImportRoutine::create(context_, keychain_, background_, cleanVariables_, conflicts_,
                                                   markAllAsSecrets_, environment_, project_, routineOptions_);
    connect(routine, &ImportRoutine::finished, this, &ImportViewModel::importFinished);
    connect(&routine->storeLock(), &StoreWriteLock::waitingChanged, this, [this](bool waiting) {
        waitingForStore_ = waiting;
        emit changed();
    });
    routine->run();
}

void ImportViewModel::cancelConflicts() {
    if (!showingConflicts_) return;
    showingConflicts_ = false;
    emit changed();
}

void ImportViewModel::setResolution(std::size_t conflict, ImportResolution resolution) {
    if (conflict >= conflicts_.size() || conflicts_[conflict].resolution == resolution) return;
    conflicts_[conflict].resolution = resolution;
    emit changed();
}

void ImportViewModel::setAllResolutions(ImportResolution resolution) {
    if (conflicts_.empty()) return;
    for (auto& conflict : conflicts_) conflict.resolution = resolution;
    emit changed();
}

void ImportViewModel::importFinished(const ImportResult& result) {
    importResult_ = result;
    isImporting_ = false;
    waitingForStore_ = false;
    emit changed();
    // With errors the result stays until "Done", so the failed keys can be read.
    if (result.errors == 0 && resultTimer_) resultTimer_->start(resultDelay, [this] { emit dismissRequested(); });
}

void ImportViewModel::done() {
    if (resultTimer_) resultTimer_->stop();
    emit dismissRequested();
}

} // namespace tolvo::app
