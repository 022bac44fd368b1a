/*
 * Supplies the pictures shared by tool buttons. The program icon is built from bundled PNGs at
 * eight sizes. The printer icon comes from the desktop theme, or is drawn on a transparent
 * 24-pixel canvas when the theme has none. Help buttons get a bold, enlarged question mark.
 */
#include "app/ui/Icons.h"
#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is added as its own file, so Qt can pick the closest one for each place the icon
    // is shown.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/kurim-%1.png").arg(size), QSize(size, size));
    return icon;
}

QIcon PrinterIcon() {
    QIcon themed = QIcon::fromTheme(QStringLiteral("document-print"));
    if (!themed.isNull()) return themed;
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(Qt::white);
    // The half-pixel coordinates put the outlines on pixel centres.
    p.drawRect(QRectF(6.5, 2.5, 11, 7)); // paper in
    p.setBrush(QColor(170, 170, 180));
    p.drawRoundedRect(QRectF(2.5, 9.5, 19, 9), 2, 2); // the body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 15.5, 11, 6)); // paper out
    p.setPen(QColor(0, 150, 0));
    p.drawPoint(QPointF(18.5, 12)); // the ready light
    return QIcon(pm);
}

void ShowAsHelpButton(QAbstractButton* button) {
    button->setText(QStringLiteral("?"));
    QFont font = button->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 5);
    button->setFont(font);
}
