#pragma once
// The controls of the acquisition window and their layout, made apart from what they do, as a
// form designer makes a form: the window inherits them, so that its handlers, the translation and
// the tests reach every control by its name, and the window's own file keeps to the links.
#include <QStringList>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TStrHolder;

class EingangControls {
public:
    QGroupBox* GroupBox1 = nullptr; // "Schnittstelle manuell"
    QGroupBox* GroupBox2 = nullptr; // "USB"
    QGroupBox* GroupBox3 = nullptr; // "Bluetooth LE"
    QLabel* Label1 = nullptr;       // "Port"
    QLabel* Label2 = nullptr;       // "Gerät"
    QLabel* Label3 = nullptr;       // "Baudrate"
    QLabel* Label4 = nullptr;       // "Status"
    QComboBox* EditComport = nullptr;
    QComboBox* EditGeraet = nullptr;
    QComboBox* EditBaudrate = nullptr;
    QLabel* LabelStatus = nullptr;
    // Under the status: the longest pause between two polling ticks, of the last minute and
    // since the start (message 18), refreshed each second while the window shows.
    QLabel* LabelPause = nullptr;
    QPushButton* BtIntegralDownload = nullptr;
    QPushButton* ElPBtKestrel = nullptr;
    QPushButton* btnWrenDownload = nullptr;
    QLabel* LabelInfoAuswahl = nullptr;
    QPushButton* btnTcpOn = nullptr;
    QPushButton* btnTcpOff = nullptr;
    QPushButton* btnWrenBluetooth = nullptr;
    QComboBox* cmbListWren = nullptr;
    QPushButton* BTSave = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* cbStop = nullptr;
    QPushButton* BtExit = nullptr;
    QPushButton* BtHilfe = nullptr;
    TStrHolder* StrHolder1 = nullptr;

    static constexpr int MaxLogLines = 501;

    // The device list: position + 1 is the device number.
    static const QStringList& Devices();
    static QString BaudText(int baud); // "1200 Baud" for any rate but 9600 and 115200

protected:
    // Makes the controls as children of `window` and lays them out; nothing is connected.
    void SetUpControls(QDialog* window);

private:
    QGroupBox* BuildPortGroup(QDialog* window);
    QGroupBox* BuildUsbGroup(QDialog* window);
    QGroupBox* BuildBluetoothGroup(QDialog* window);
    QBoxLayout* BuildBottomRow(QDialog* window);
};
