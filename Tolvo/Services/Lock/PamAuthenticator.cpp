/*
 * Checks the account password through the platform PAM calls. evaluate needs the device-owner
 * policy, a prompt and an account. It asks the prompt for a password and passes it to check. check
 * runs platform::checkPassword on a QtConcurrent worker and maps the result to an Outcome on this
 * object's thread through a QFutureWatcher. takePassword turns typed text into a Password and
 * wipes the intermediate buffers.
 */
#include "Tolvo/Services/Lock/PamAuthenticator.hpp"

#include <memory>

#include <QByteArray>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace tolvo::app {

using platform::Password;
using platform::PasswordCheckResult;

PamAuthenticator::PamAuthenticator(PasswordPrompt prompt, QObject* parent)
    : PamAuthenticator(std::move(prompt), Options{}, parent) {}

PamAuthenticator::PamAuthenticator(PasswordPrompt prompt, Options options, QObject* parent)
    : QObject(parent), prompt_(std::move(prompt)), options_(std::move(options)) {}

void PamAuthenticator::setPasswordPrompt(PasswordPrompt prompt) { prompt_ = std::move(prompt); }

bool PamAuthenticator::canEvaluate(Policy policy) const {
    // Only the device-owner policy can be evaluated; biometrics always reads false. The account is
    // looked up on each call, so a lookup that returns none makes the check unavailable.
    if (policy != Policy::deviceOwner || !prompt_ || !options_.account) return false;
    const auto account = options_.account();
    return account && platform::passwordCheckAvailable(options_.service, *account);
}

void PamAuthenticator::evaluate(Policy policy, const QString& reason, Reply reply) {
    // Any missing piece yields no account, and the reply comes at once, before evaluate returns.
    const auto account = (policy == Policy::deviceOwner && prompt_ && options_.account) ? options_.account() : std::nullopt;
    if (!account) {
        reply(Outcome::notAvailable);
        return;
    }
    QPointer<PamAuthenticator> self(this);
    prompt_(reason, [self, account = *account, reply](std::optional<Password> password) mutable {
        // No password from the prompt counts as the user cancelling.
        if (!password) {
            reply(Outcome::userCancel);
            return;
        }
        if (!self) {
            // With the authenticator gone, nothing can check the password: it is wiped and
            // reported as a system cancel.
            password->clear();
            reply(Outcome::systemCancel);
            return;
        }
        self->check(std::move(account), std::move(*password), std::move(reply));
    });
}

void PamAuthenticator::check(std::string account, Password password, Reply reply) {
    // Shared so that whichever side lets go last (the worker or an abandoned future) wipes it.
    auto secret = std::make_shared<Password>(std::move(password));
    // The watcher is parented to this object, so destroying the authenticator deletes a waiting
    // watcher and its reply is never called.
    auto* watcher = new QFutureWatcher<PasswordCheckResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, reply = std::move(reply)] {
        const PasswordCheckResult result = watcher->result();
        watcher->deleteLater();
        switch (result) {
        case PasswordCheckResult::accepted: reply(Outcome::success); break;
        case PasswordCheckResult::rejected: reply(Outcome::authenticationFailed); break;
        case PasswordCheckResult::unavailable: reply(Outcome::notAvailable); break;
        }
    });
    watcher->setFuture(QtConcurrent::run([service = options_.service, account = std::move(account), secret] {
        const PasswordCheckResult result = platform::checkPassword(service, account, *secret);
        // The password is cleared on the worker right after the check. The shared pointer keeps it
        // alive until then, even if the watcher is gone.
        secret->clear();
        return result;
    }));
}

Password PamAuthenticator::takePassword(QString& typed) {
    // The UTF-8 bytes are copied into the Password; then both the byte array and the QString's
    // characters are overwritten before the string is emptied.
    QByteArray utf8 = typed.toUtf8();
    Password password(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    platform::wipeMemory(utf8.data(), static_cast<std::size_t>(utf8.size()));
    if (!typed.isEmpty()) platform::wipeMemory(typed.data(), static_cast<std::size_t>(typed.size()) * sizeof(QChar));
    typed.clear();
    return password;
}

} // namespace tolvo::app
