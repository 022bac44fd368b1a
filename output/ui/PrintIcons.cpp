/*
 * Draws each tool bar picture on a transparent, antialiased 24×24 pixmap from two shared pieces: a
 * white sheet with grey ruled lines, and a printer made of two sheets around a grey body with a
 * green light. Each glyph combines these pieces with a few coloured shapes, and the PDF and
 * PDF-mail glyphs add a red label reading "PDF".
 */
#include "output/ui/PrintIcons.h"
#include <QPainter>
#include <QPixmap>

QIcon DrawnIcon(Glyph glyph) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(60, 60, 60);
    p.setPen(QPen(ink, 1.2));
    // Ruled lines run every 2.5 px from 3 px below the top while above bottom − 1.5, so the
    // Portrait sheet (top 1.5, bottom 22.5) gets lines at 4.5, 7 … 19.5, seven in all; the ink pen
    // is put back for the caller.
    const auto sheet = [&](QRectF r) {
        p.setBrush(Qt::white);
        p.drawRect(r);
        p.setPen(QPen(QColor(150, 150, 150), 1));
        for (double y = r.top() + 3; y < r.bottom() - 1.5; y += 2.5)
            p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
        p.setPen(QPen(ink, 1.2));
    };
    // Coordinates are laid out for a 24-unit box, scaled by s and shifted by dx, dy; PrinterAll
    // uses s = 0.83 from (4, 4), so the body ends at 4 + 22 × 0.83 ≈ 22.3, inside the pixmap.
    const auto printer = [&](double dx, double dy, double s) {
        sheet(QRectF(dx + 6 * s, dy + 1.5 * s, 12 * s, 7 * s));
        p.setBrush(QColor(110, 120, 135));
        p.drawRoundedRect(QRectF(dx + 2 * s, dy + 8 * s, 20 * s, 9 * s), 2, 2);
        sheet(QRectF(dx + 6 * s, dy + 14 * s, 12 * s, 8.5 * s));
        p.setBrush(QColor(120, 220, 120));
        p.drawEllipse(QPointF(dx + 18.5 * s, dy + 10.5 * s), 1.2 * s, 1.2 * s);
    };
    switch (glyph) {
    case Glyph::Printer:
        printer(0, 0, 1);
        break;
    case Glyph::PrinterAll:
        sheet(QRectF(1, 1, 9, 11));
        printer(4, 4, 0.83);
        break;
    case Glyph::Setup:
        printer(0, 0, 0.8);
        p.setBrush(QColor(230, 180, 40));
        p.drawEllipse(QPointF(17.5, 17.5), 5, 5);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(17.5, 17.5), 2, 2);
        break;
    case Glyph::Portrait:
        sheet(QRectF(5.5, 1.5, 13, 21));
        break;
    case Glyph::Landscape:
        sheet(QRectF(1.5, 5.5, 21, 13));
        break;
    case Glyph::Zoom:
        p.setBrush(QColor(220, 235, 250));
        p.drawEllipse(QPointF(10, 10), 7, 7);
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15.5, 15.5), QPointF(21.5, 21.5));
        break;
    case Glyph::Pdf:
        sheet(QRectF(4.5, 1.5, 15, 21));
        // The label is drawn after the sheet so that it covers the sheet's lower lines.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawRect(QRectF(2, 12, 20, 8));
        p.setPen(Qt::white);
        {
            QFont f = p.font();
            f.setPixelSize(7);
            f.setBold(true);
            p.setFont(f);
        }
        p.drawText(QRectF(2, 12, 20, 8), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    case Glyph::Mail:
    // Mail and PdfMail share the envelope; only PdfMail adds the label below.
    case Glyph::PdfMail:
        p.setBrush(QColor(255, 250, 220));
        p.drawRect(QRectF(1.5, 5.5, 21, 14));
        p.drawPolyline(QPolygonF({QPointF(1.5, 5.5), QPointF(12, 13.5), QPointF(22.5, 5.5)}));
        if (glyph == Glyph::PdfMail) {
            // The envelope carries the red PDF label of the PDF button.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 30, 30));
            p.drawRect(QRectF(8, 14, 16, 9));
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setPixelSize(7);
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(8, 14, 16, 9), Qt::AlignCenter, QStringLiteral("PDF"));
        }
        break;
    }
    return QIcon(pm);
}
