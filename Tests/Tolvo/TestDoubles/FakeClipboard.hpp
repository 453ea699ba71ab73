#pragma once

#include <optional>

#include <QString>

#include "Tolvo/Services/Clipboard.hpp"

namespace tolvo::app::testing {

// A clipboard in memory: what was copied, whether it was marked as a secret, and how often it was written.
class FakeClipboard final : public Clipboard {
public:
    std::optional<QString> content;
    bool markedSecret = false;
    int writes = 0;

    std::optional<QString> text() const override { return content; }
    void setText(const QString& text, bool secret) override {
        content = text;
        markedSecret = secret;
        ++writes;
    }
    void clear() override {
        content.reset();
        markedSecret = false;
    }
};

} // namespace tolvo::app::testing
