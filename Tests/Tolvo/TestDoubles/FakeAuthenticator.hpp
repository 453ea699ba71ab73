#pragma once

#include <deque>
#include <utility>
#include <vector>

#include "Tolvo/Services/Lock/Authenticator.hpp"

namespace tolvo::testing {

// Stands in for the system's owner authentication: the test sets what can be evaluated and answers
// each evaluation by hand, or lets queued outcomes answer at once.
class FakeAuthenticator final : public app::Authenticator {
public:
    bool biometricsAvailable = false;
    bool deviceOwnerAvailable = true;
    Biometry biometryKind = Biometry::none;
    // Answered at once, in order, while not empty; otherwise the reply waits for answer().
    std::deque<Outcome> queuedOutcomes;

    std::vector<std::pair<Policy, QString>> evaluations;

    bool canEvaluate(Policy policy) const override {
        return policy == Policy::biometrics ? biometricsAvailable : deviceOwnerAvailable;
    }
    Biometry biometry() const override { return biometryKind; }
    void evaluate(Policy policy, const QString& reason, Reply reply) override {
        evaluations.emplace_back(policy, reason);
        if (!queuedOutcomes.empty()) {
            const Outcome outcome = queuedOutcomes.front();
            queuedOutcomes.pop_front();
            reply(outcome);
            return;
        }
        pending_ = std::move(reply);
    }

    bool hasPendingEvaluation() const { return static_cast<bool>(pending_); }
    void answer(Outcome outcome) {
        auto reply = std::move(pending_);
        pending_ = nullptr;
        reply(outcome);
    }

private:
    Reply pending_;
};

} // namespace tolvo::testing
