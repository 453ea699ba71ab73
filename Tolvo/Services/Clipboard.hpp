#pragma once

#include <optional>

#include <QString>

namespace tolvo::app {

// The general clipboard as the copy services need it. SystemClipboard is the real one; tests use
// an in-memory fake.
class Clipboard {
public:
    // The MIME entry that asks clipboard managers (Klipper and others) to keep a copy out of their
    // history.
    static constexpr const char* passwordManagerHintType = "x-kde-passwordManagerHint";
    static constexpr const char* passwordManagerHintSecret = "secret";

    virtual ~Clipboard() = default;
    // The plain text on the clipboard; none when it holds no text.
    virtual std::optional<QString> text() const = 0;
    // Replaces everything on the clipboard with `text`, marked as a secret when `secret` is set.
    virtual void setText(const QString& text, bool secret) = 0;
    // Empties the clipboard.
    virtual void clear() = 0;
};

// QGuiApplication's clipboard (a QGuiApplication must exist).
class SystemClipboard final : public Clipboard {
public:
    std::optional<QString> text() const override;
    void setText(const QString& text, bool secret) override;
    void clear() override;
};

} // namespace tolvo::app
