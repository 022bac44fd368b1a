#pragma once
// The mail assistant: shows the text of an output before it is mailed; the user may change
// recipient, subject and text and send it, or close the window without sending.
#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TFormMail : public QDialog {
    Q_OBJECT
public:
    explicit TFormMail(QWidget* parent = nullptr);

    // Sends subject, text, recipient and sender as the window shows them; the result of
    // SendMail (0 = sent).
    int Send(bool skipDialog);
    // The editor's lines, each followed by CR LF.
    QString NoteText() const;

    QWidget* Panel = nullptr;
    QToolButton* RxSpExit = nullptr;
    QPushButton* BtSenden = nullptr;
    QLabel* LabelAbsender = nullptr;
    QLineEdit* EditZiel = nullptr;
    QLineEdit* EditBetreff = nullptr;
    QPlainTextEdit* memotext = nullptr;

    void BtSendenClick();
    void RxSpExitClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void PanelResize();
    bool sending_ = false; // the mail program has not answered yet
};

// Fills and, by mode, shows the mail assistant or sends at once.
void MailOutput(int mode, const QString& sender, const QString& address, const QStringList& rows,
                const QString& subject);
