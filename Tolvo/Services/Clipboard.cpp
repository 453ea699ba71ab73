/*
 * Reads, replaces and empties the application's clipboard through QGuiApplication. A secret copy
 * adds the password-manager hint entry beside the text in the same QMimeData, which the clipboard
 * takes as one unit.
 */
#include "Tolvo/Services/Clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tolvo::app {

std::optional<QString> SystemClipboard::text() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasText()) return std::nullopt;
    return data->text();
}

void SystemClipboard::setText(const QString& text, bool secret) {
    auto* data = new QMimeData;
    data->setText(text);
    if (secret) data->setData(QString::fromLatin1(passwordManagerHintType), QByteArray(passwordManagerHintSecret));
    QGuiApplication::clipboard()->setMimeData(data);
}

void SystemClipboard::clear() { QGuiApplication::clipboard()->clear(); }

} // namespace tolvo::app
