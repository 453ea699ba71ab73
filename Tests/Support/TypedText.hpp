#pragma once

#include <string>

#include <QString>
#include <QStringDecoder>

namespace tolvo::testing {

// The UTF-8 text as a field holds it when typed. QString::fromUtf8 drops a leading byte-order mark,
// which a user can type (or paste) all the same.
inline QString typedText(const std::string& utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

} // namespace tolvo::testing
