#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "Platform/PasswordCheck.hpp"
#include "Tolvo/Services/Lock/Authenticator.hpp"

namespace tolvo::app {

// Owner authentication on Linux: the application's own password dialog, checked with PAM (service
// "tolvo", the account running the application) on a worker thread. There is no biometry.
class PamAuthenticator final : public QObject, public Authenticator {
    Q_OBJECT

public:
    // Shows the password dialog with `reason` and answers once, on the GUI thread: the typed password,
    // or none when the user cancelled. The dialog must not block the event loop (QDialog::open()).
    using PasswordAnswer = std::function<void(std::optional<platform::Password>)>;
    using PasswordPrompt = std::function<void(const QString& reason, PasswordAnswer answer)>;

    struct Options {
        std::string service = "tolvo";
        // The account whose password unlocks; none means no check is possible.
        std::function<std::optional<std::string>()> account = platform::currentAccountName;
    };

    explicit PamAuthenticator(PasswordPrompt prompt = {}, QObject* parent = nullptr);
    PamAuthenticator(PasswordPrompt prompt, Options options, QObject* parent = nullptr);

    // The UI installs its dialog here once it exists; until then nothing can be evaluated.
    void setPasswordPrompt(PasswordPrompt prompt);

    // Biometrics: never. Device owner: when a prompt is installed, the account is known and PAM can
    // start a transaction for it.
    bool canEvaluate(Policy policy) const override;
    Biometry biometry() const override { return Biometry::none; }
    void evaluate(Policy policy, const QString& reason, Reply reply) override;

    // Moves what the user typed into a Password and overwrites the text's characters, so the dialog
    // keeps no copy of its own.
    static platform::Password takePassword(QString& typed);

private:
    void check(std::string account, platform::Password password, Reply reply);

    PasswordPrompt prompt_;
    Options options_;
};

} // namespace tolvo::app
