#include "Tolvo/UI/ApplicationStyle.hpp"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "Tolvo/UI/ReadablePalette.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"

namespace tolvo::app {

namespace {

class ApplicationStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        switch (icon) {
        // Drawn in the text colour like every other symbol: the overflow button reads as part of the
        // toolbar, the clear button as part of the field.
        case SP_ToolBarHorizontalExtensionButton:
        case SP_ToolBarVerticalExtensionButton: return SymbolIcon::icon(QStringLiteral("chevron.right"));
        case SP_LineEditClearButton: return SymbolIcon::icon(QStringLiteral("xmark.circle"));
        default: return QProxyStyle::standardIcon(icon, option, widget);
        }
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if ((element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) || option == nullptr) return;
        const QColor window = option->palette.color(QPalette::Window);
        if (window.lightnessF() >= 0.5F) return; // a light palette's outlines read already
        const QColor field = option->palette.color(QPalette::Base);
        QColor edge = option->palette.color(QPalette::Text);
        // As faint as the text colour allows while the outline still stands out of both the window
        // around the box and the field inside it.
        for (int percent = 35; percent <= 100; percent += 5) {
            edge.setAlphaF(static_cast<float>(percent) / 100.0F);
            if (contrastRatio(edge, window) >= minimumOutlineContrast && contrastRatio(edge, field) >= minimumOutlineContrast)
                break;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(edge, 1.0));
        painter->setBrush(Qt::NoBrush);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorCheckBox)
            painter->drawRoundedRect(box, 1.5, 1.5);
        else
            painter->drawEllipse(box);
        painter->restore();
    }
};

} // namespace

QStyle* applicationStyle(const QString& baseStyle) { return new ApplicationStyle(QStyleFactory::create(baseStyle)); }

} // namespace tolvo::app
