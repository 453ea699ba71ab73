#pragma once

#include <optional>

#include <QString>

#include "Tolvo/Clipboard.hpp"

namespace tolvo::app::testing {

// A clipboard in memory: what was copied and whether it was marked as a secret.
class FakeClipboard final : public Clipboard {
public:
    std::optional<QString> content;
    bool markedSecret = false;

    std::optional<QString> text() const override { return content; }
    void setText(const QString& text, bool secret) override {
        content = text;
        markedSecret = secret;
    }
    void clear() override {
        content.reset();
        markedSecret = false;
    }
};

} // namespace tolvo::app::testing
