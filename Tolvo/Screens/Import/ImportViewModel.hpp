#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "Tolvo/Screens/Import/ImportRecords.hpp"
#include "Tolvo/Screens/Import/ImportRoutine.hpp"

namespace tolvo {
class EnvironmentGroup;
class KeychainService;
class ModelContext;
class Project;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class Clipboard;
class SingleShotTimer;

// The import sheet's state and commands, without widgets. The text is parsed on a worker after every
// change; only the newest text's result is taken (a generation count), and while one parse runs, later
// changes wait for it and only the last of them is parsed, so typing into a long text never queues up
// work. The import runs as an ImportRoutine that outlives the sheet. GUI thread only.
class ImportViewModel : public QObject {
    Q_OBJECT

public:
    // What fills the sheet.
    enum class Content { form, conflicts, result };

    // How long a result without errors stays before the sheet closes.
    static constexpr std::chrono::milliseconds resultDelay{1500};

    // `keychain` and `clipboard` may be null (secret writes then fail; paste does nothing). Every
    // service must outlive the view model; `resultTimer` is owned.
    ImportViewModel(ModelContext& context, KeychainService* keychain, BackgroundWork& background, Clipboard* clipboard,
                    std::unique_ptr<SingleShotTimer> resultTimer, std::shared_ptr<Project> project,
                    std::shared_ptr<EnvironmentGroup> environment, QObject* parent = nullptr);
    ~ImportViewModel() override;

    const std::shared_ptr<Project>& project() const { return project_; }
    const std::shared_ptr<EnvironmentGroup>& environment() const { return environment_; }

    const QString& inputText() const { return inputText_; }
    // The editor's text changed (typing); parsed on a worker.
    void setInputText(const QString& text);
    // True from a change of the text until its parse has been taken.
    bool isParsing() const { return parseInFlight_; }

    ParseFormat detectedFormat() const { return detectedFormat_; }
    const std::vector<ParsedVariable>& parsedVariables() const { return parsedVariables_; }
    // Counts the parses taken, so a view can tell a new list from a redraw.
    std::uint64_t parseRevision() const { return parseRevision_; }
    const std::optional<QString>& importedFileName() const { return importedFileName_; }
    // Why the last file could not be taken into the editor; empty otherwise.
    const QString& fileMessage() const { return fileMessage_; }

    bool markAllAsSecrets() const { return markAllAsSecrets_; }
    void setMarkAllAsSecrets(bool on);

    // Entries the key rule marked secret.
    std::int64_t secretCount() const;
    // Entries whose key the environment already holds, as the import will find them.
    std::int64_t existingKeyCount() const { return existingKeyCount_; }
    // "<n> variable(s) already exist", or none for 0.
    std::optional<QString> existingKeyWarning() const;
    QString importButtonTitle() const;
    // Something parsed from the current text, and no import running.
    bool canImport() const { return !parsedVariables_.empty() && !isImporting_ && !parseInFlight_; }
    bool isImporting() const { return isImporting_; }
    // The running import waits for another program to let go of the store's write lock.
    bool isWaitingForStore() const { return waitingForStore_; }

    // Replaces the whole text by the clipboard's text (when it holds any); the file name goes.
    void pasteFromClipboard();
    // Empties the text, the preview and the file name.
    void clearInput();
    // Reads the file on a worker. A regular UTF-8 text file replaces the whole text (a leading
    // byte-order mark dropped) and names the header; anything else changes nothing and says why in
    // fileMessage(). Any input made while the file is read wins: the read is then dropped.
    void loadFile(const QString& path);
    // Text dropped on the editor replaces the whole text; the file name goes.
    void dropText(const QString& text);

    Content content() const;
    // The import button: splits the entries into new keys and clashes; with clashes the conflict
    // screen comes, otherwise the import runs. Does nothing while importing or with nothing parsed.
    void startImport();
    // The conflict screen's "Import", or startImport without clashes.
    void runImport();
    // The conflict screen's "Cancel": back to the form as it was.
    void cancelConflicts();

    const std::vector<ParsedVariable>& cleanVariables() const { return cleanVariables_; }
    const std::vector<ImportConflict>& conflicts() const { return conflicts_; }
    void setResolution(std::size_t conflict, ImportResolution resolution);
    void setAllResolutions(ImportResolution resolution);

    const std::optional<ImportResult>& importResult() const { return importResult_; }
    // "Done" on the result.
    void done();

    // How the routine groups its writes (tests make every entry its own save).
    void setRoutineOptions(ImportRoutine::Options options) { routineOptions_ = options; }

signals:
    // The text was replaced by a command (paste, file, drop, clear), not by typing.
    void inputTextReplaced();
    // Anything else the sheet shows changed.
    void changed();
    // The sheet should close.
    void dismissRequested();

private:
    void replaceText(const QString& text, std::optional<QString> fileName);
    void startParse();
    void applyParse(ParseFormat format, std::vector<ParsedVariable> variables);
    void countExistingKeys();
    void importFinished(const ImportResult& result);

    ModelContext& context_;
    KeychainService* keychain_;
    BackgroundWork& background_;
    Clipboard* clipboard_;
    std::unique_ptr<SingleShotTimer> resultTimer_;
    std::size_t contextObserver_ = 0;
    std::shared_ptr<Project> project_;
    std::shared_ptr<EnvironmentGroup> environment_;

    QString inputText_;
    std::uint64_t textGeneration_ = 0;
    bool parseInFlight_ = false;
    ParseFormat detectedFormat_ = ParseFormat::unknown;
    std::vector<ParsedVariable> parsedVariables_;
    std::uint64_t parseRevision_ = 0;
    std::int64_t existingKeyCount_ = 0;
    std::optional<QString> importedFileName_;
    QString fileMessage_;
    // Counts every input (typing, paste, drop, "Clear", a file asked for): a file read answers only
    // while no newer input came.
    std::uint64_t inputGeneration_ = 0;
    bool markAllAsSecrets_ = false;

    bool isImporting_ = false;
    bool waitingForStore_ = false;
    bool showingConflicts_ = false;
    std::vector<ParsedVariable> cleanVariables_;
    std::vector<ImportConflict> conflicts_;
    std::optional<ImportResult> importResult_;
    ImportRoutine::Options routineOptions_;
};

} // namespace tolvo::app
