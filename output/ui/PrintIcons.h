#pragma once
// The pictures of the output window's tool bar: drawn, because the platform's style has no
// printer or page pictures.
#include <QIcon>

enum class Glyph { Printer, PrinterAll, Setup, Portrait, Landscape, Zoom, Pdf, Mail, PdfMail };

QIcon DrawnIcon(Glyph glyph);
