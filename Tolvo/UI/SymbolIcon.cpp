#include "Tolvo/UI/SymbolIcon.hpp"

#include <optional>

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include "TolvoCore/Models/Project.hpp"
#include "Tolvo/UI/SymbolIconTable.hpp"

// Outside any namespace: the resource initialiser of a static library must be called by hand.
static void initialiseSymbolIconResources() { Q_INIT_RESOURCE(symbol_icons); }

namespace tolvo::app {

namespace {

QString drawingPath(const QString& drawing) { return QStringLiteral(":/tolvo/icons/") + drawing + QStringLiteral(".svg"); }

const QHash<QString, QString>& drawingsBySymbol() {
    static const QHash<QString, QString> drawings = [] {
        initialiseSymbolIconResources();
        QHash<QString, QString> map;
        for (const auto& entry : symbolIconTable())
            map.insert(QString::fromLatin1(entry.symbolName), QString::fromLatin1(entry.drawing));
        return map;
    }();
    return drawings;
}

const QHash<QString, QString>& spokenNamesBySymbol() {
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> map;
        for (const auto& entry : symbolIconTable())
            map.insert(QString::fromLatin1(entry.symbolName), QString::fromUtf8(entry.spokenName));
        return map;
    }();
    return names;
}

QString defaultSymbol() {
    return QString::fromLatin1(Project::defaultIcon.data(), static_cast<qsizetype>(Project::defaultIcon.size()));
}

// A name the table does not know (an assistant may store any symbol name) shows what a new project
// shows, so such a record looks like any other instead of broken.
const QString& fallbackDrawing() {
    static const QString drawing = drawingsBySymbol().value(defaultSymbol());
    return drawing;
}

// The SVG text of a drawing, read once per drawing (icons are drawn on the GUI thread only).
QByteArray svgSource(const QString& path) {
    static QHash<QString, QByteArray> sources;
    auto found = sources.constFind(path);
    if (found != sources.constEnd()) return *found;
    QFile file(path);
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    sources.insert(path, bytes);
    return bytes;
}

QPixmap render(const QString& path, const QSize& size, const QColor& color, qreal devicePixelRatio) {
    if (size.isEmpty()) return {};
    // The drawings paint in currentColor; the colour is decided here, when the pixmap is made.
    QByteArray svg = svgSource(path);
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    if (!renderer.isValid()) return pixmap;
    QPainter painter(&pixmap);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString path, std::optional<QColor> color) : path_(std::move(path)), color_(std::move(color)) {}

    QIconEngine* clone() const override { return new SymbolIconEngine(path_, color_); }
    QString key() const override { return QStringLiteral("tolvo-symbol"); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(path_, rect.size(), colorFor(mode), ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return render(path_, size, colorFor(mode), 1.0);
    }

    // QIcon asks for `size` in device pixels already and sets the ratio on the result itself.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal) override {
        return render(path_, size, colorFor(mode), 1.0);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    bool isNull() override { return svgSource(path_).isEmpty(); }

private:
    QColor colorFor(QIcon::Mode mode) const {
        const QPalette palette = QGuiApplication::palette();
        if (color_) {
            if (mode != QIcon::Disabled) return *color_;
            QColor faded = *color_;
            faded.setAlphaF(faded.alphaF() * 0.4f);
            return faded;
        }
        switch (mode) {
        case QIcon::Disabled: return palette.color(QPalette::Disabled, QPalette::WindowText);
        case QIcon::Selected: return palette.color(QPalette::Active, QPalette::HighlightedText);
        default: return palette.color(QPalette::Active, QPalette::WindowText);
        }
    }

    QString path_;
    std::optional<QColor> color_;
};

} // namespace

QIcon SymbolIcon::icon(const QString& symbolName) { return QIcon(new SymbolIconEngine(resourcePath(symbolName), std::nullopt)); }

QIcon SymbolIcon::icon(const QString& symbolName, const QColor& color) {
    return QIcon(new SymbolIconEngine(resourcePath(symbolName), color));
}

QPixmap SymbolIcon::pixmap(const QString& symbolName, const QSize& size, const QColor& color, qreal devicePixelRatio) {
    return render(resourcePath(symbolName), size, color, devicePixelRatio);
}

QIcon SymbolIcon::fallbackIcon() { return QIcon(new SymbolIconEngine(drawingPath(fallbackDrawing()), std::nullopt)); }

bool SymbolIcon::isKnown(const QString& symbolName) { return drawingsBySymbol().contains(symbolName); }

QString SymbolIcon::resourcePath(const QString& symbolName) {
    return drawingPath(drawingsBySymbol().value(symbolName, fallbackDrawing()));
}

QString SymbolIcon::spokenName(const QString& symbolName) {
    const auto& names = spokenNamesBySymbol();
    return names.value(symbolName, names.value(defaultSymbol()));
}

QStringList SymbolIcon::knownSymbols() {
    QStringList names = drawingsBySymbol().keys();
    names.sort();
    return names;
}

} // namespace tolvo::app
