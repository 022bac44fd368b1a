#include "app/ui/GuiDialogs.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/ui/Desktop.h"
#include "app/ui/Dialogs.h"
#include "language/Language.h"
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

QWidget* DialogParent() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    // Between two dialogs no window may be active yet: the one that was active last asked.
    if (const TDesktopFilter* f = TDesktopFilter::Instance())
        if (QWidget* w = f->LastActiveWindow(); w && w->isVisible()) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FormMain") return w;
    return nullptr;
}

bool English() {
    return EnglishInForce();
}

DialogAnswer MessageBoxDialog(const DialogRequest& r) {
    QMessageBox box(DialogParent());
    box.setTextFormat(Qt::PlainText);
    box.setText(r.text);
    QPushButton* yes = nullptr;
    switch (r.kind) {
    case DialogKind::ErrorBox:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(English() ? "Error" : "Fehler");
        box.addButton(QMessageBox::Ok);
        break;
    case DialogKind::InfoBox:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle("Information");
        box.addButton(QMessageBox::Ok);
        break;
    default: {
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(English() ? "Confirm" : "Bestätigung");
        yes = box.addButton(English() ? "&Yes" : "&Ja", QMessageBox::YesRole);
        QPushButton* no = box.addButton(English() ? "&No" : "&Nein", QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        break;
    }
    }
    // Centered over the window that asks, or over the screen when none is shown yet.
    box.adjustSize();
    const QWidget* over = box.parentWidget();
    QRect area = over && over->isVisible() ? over->frameGeometry() : QRect();
    if (area.isEmpty() && QGuiApplication::primaryScreen())
        area = QGuiApplication::primaryScreen()->availableGeometry();
    box.move(area.center() - box.rect().center());
    box.exec();
    DialogAnswer a;
    a.accepted = yes ? box.clickedButton() == yes : true;
    return a;
}

// Where a file dialog starts: at the file chosen last when there is one, else in the folder.
QString StartPath(const DialogRequest& r) {
    if (r.initial.isEmpty()) return r.folder;
    if (QFileInfo(r.initial).isAbsolute() || r.folder.isEmpty()) return r.initial;
    return QDir(r.folder).filePath(r.initial);
}

// A save dialog that gives a name typed without an extension the request's extension, so that
// the question about an existing file is asked for the file that will be written.
DialogAnswer SuffixSaveDialog(const DialogRequest& r) {
    QFileDialog dialog(DialogParent(), r.caption, QString(), r.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(r.suffix);
    if (r.kind == DialogKind::SaveFileUnasked) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (QFileInfo(StartPath(r)).isDir())
        dialog.setDirectory(StartPath(r));
    else if (!StartPath(r).isEmpty())
        dialog.selectFile(StartPath(r));
    DialogAnswer a;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return a;
    a.text = dialog.selectedFiles().first();
    a.accepted = !a.text.isEmpty();
    return a;
}

DialogAnswer FileDialog(const DialogRequest& r) {
    DialogAnswer a;
    if (r.kind != DialogKind::OpenFile && !r.suffix.isEmpty()) return SuffixSaveDialog(r);
    if (r.kind == DialogKind::OpenFile)
        a.text = QFileDialog::getOpenFileName(DialogParent(), r.caption, StartPath(r), r.filter);
    else
        a.text = QFileDialog::getSaveFileName(
            DialogParent(), r.caption, StartPath(r), r.filter, nullptr,
            r.kind == DialogKind::SaveFileUnasked ? QFileDialog::DontConfirmOverwrite
                                                  : QFileDialog::Options());
    a.accepted = !a.text.isEmpty();
    return a;
}

// An open dialog that takes any name. The platform's own dialogs cannot: an open dialog there
// refuses a file that does not exist.
DialogAnswer ChooserDialog(const DialogRequest& r) {
    QFileDialog dialog(DialogParent(), r.caption, StartPath(r), r.filter);
    dialog.setObjectName(QStringLiteral("ChooseFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!r.caption.isEmpty()) dialog.setLabelText(QFileDialog::Accept, r.caption);
    if (QFileInfo(StartPath(r)).isDir())
        dialog.setDirectory(StartPath(r));
    else
        dialog.selectFile(StartPath(r));
    DialogAnswer a;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return a;
    a.text = dialog.selectedFiles().first();
    a.accepted = !a.text.isEmpty();
    return a;
}

DialogAnswer ShowDialog(const DialogRequest& r) {
    DialogAnswer a;
    switch (r.kind) {
    case DialogKind::ErrorBox:
    case DialogKind::InfoBox:
    case DialogKind::ConfirmBox:
        return MessageBoxDialog(r);
    case DialogKind::ErrorDialog:
        a.accepted = TFormDialogs::Run(TFormDialogs::Error, r.text);
        return a;
    case DialogKind::InfoDialog:
        a.accepted = TFormDialogs::Run(TFormDialogs::Info, r.text);
        return a;
    case DialogKind::QuestionDialog:
        a.accepted = TFormDialogs::Run(TFormDialogs::Question, r.text);
        return a;
    case DialogKind::OpenFile:
    case DialogKind::SaveFile:
    case DialogKind::SaveFileUnasked:
        return FileDialog(r);
    case DialogKind::ChooseFile:
        return ChooserDialog(r);
    case DialogKind::ChooseFolder: {
        QFileDialog dialog(DialogParent(), r.caption, r.folder);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setOption(QFileDialog::DontUseNativeDialog); // offers "create folder"
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            a.text = dialog.selectedFiles().first();
        a.accepted = !a.text.isEmpty();
        return a;
    }
    case DialogKind::InputText: {
        bool ok = false;
        a.text = QInputDialog::getText(DialogParent(), r.caption, r.text, QLineEdit::Normal,
                                       r.initial, &ok);
        a.accepted = ok;
        return a;
    }
    case DialogKind::Color: {
        const QColor c = QColorDialog::getColor(QColor::fromString(r.initial), DialogParent());
        a.accepted = c.isValid();
        if (a.accepted) a.text = c.name();
        return a;
    }
    }
    return a;
}

// Every dialog gives the front back to the window it was shown over: the window manager would
// pick the next window by its own rules (often the main window, hiding the output window).
DialogAnswer RealDialog(const DialogRequest& r) {
    const QPointer<QWidget> over = DialogParent();
    const DialogAnswer a = ShowDialog(r);
    if (over && over->isVisible() && !QApplication::activeModalWidget() &&
        QApplication::activeWindow() != over) {
        over->raise();
        over->activateWindow();
    }
    return a;
}

} // namespace

void InstallGuiDialogs() {
    SetDialogHook(RealDialog);
}
