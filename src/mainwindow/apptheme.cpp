#include "apptheme.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

namespace {

// Fusion makes the dock title buttons' icons from XPM data at every request, and Qt asks for them
// at every layout of a dock's title bar (about fifty times as the window first shows). They do
// not depend on the widget or option asked for, so each is made once per style.
class FusionStyle final : public QProxyStyle
{
public:
    explicit FusionStyle(QStyle* fusion)
        : QProxyStyle(fusion)
    { }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (icon) {
        case SP_TitleBarCloseButton:
        case SP_TitleBarNormalButton:
        case SP_TitleBarMinButton:
        case SP_DockWidgetCloseButton: {
            auto kept = m_icons.constFind(icon);
            if (kept == m_icons.constEnd())
                kept = m_icons.insert(icon, QProxyStyle::standardIcon(icon, option, widget));
            return *kept;
        }
        default:
            return QProxyStyle::standardIcon(icon, option, widget);
        }
    }

private:
    mutable QHash<int, QIcon> m_icons;
};

QStyle* useFusion(QApplication* app)
{
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app->setStyle(new FusionStyle(fusion));
    return app->style();
}

} // namespace

void applyLightPalette(QApplication* app)
{
    if (!app)
        return;
    QPalette palette = useFusion(app)->standardPalette();
    palette.setBrush(QPalette::Disabled, QPalette::Base, QColor(228, 228, 228));
    palette.setBrush(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    app->setPalette(palette);
}

void applyDarkPalette(QApplication* app)
{
    if (!app)
        return;
    useFusion(app);
    // Each Disabled entry follows the "all groups" entry of the same role and overrides it.
    QPalette palette;
    palette.setBrush(QPalette::Window, QColor(45, 45, 48));
    palette.setBrush(QPalette::WindowText, QColor(220, 220, 220));
    palette.setBrush(QPalette::Base, QColor(30, 30, 32));
    palette.setBrush(QPalette::Disabled, QPalette::Base, QColor(52, 52, 55));
    palette.setBrush(QPalette::AlternateBase, QColor(45, 45, 48));
    palette.setBrush(QPalette::ToolTipBase, QColor(45, 45, 48));
    palette.setBrush(QPalette::ToolTipText, QColor(220, 220, 220));
    palette.setBrush(QPalette::Text, QColor(220, 220, 220));
    palette.setBrush(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    palette.setBrush(QPalette::Button, QColor(60, 60, 64));
    palette.setBrush(QPalette::ButtonText, QColor(220, 220, 220));
    palette.setBrush(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    palette.setBrush(QPalette::BrightText, QColor(255, 0, 0));
    palette.setBrush(QPalette::Link, QColor(120, 170, 220));
    palette.setBrush(QPalette::Highlight, QColor(90, 90, 94));
    palette.setBrush(QPalette::HighlightedText, QColor(255, 255, 255));
    palette.setBrush(QPalette::Disabled, QPalette::HighlightedText, QColor(127, 127, 127));
    palette.setBrush(QPalette::PlaceholderText, QColor(127, 127, 127));
    app->setPalette(palette);
}
