#include "app/ui/Application.h"
#include "app/Utils.h"
#include "language/Messages.h"
#include "tables/ui/TableMessages.h"
#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    return Guarded([&] { return QApplication::notify(receiver, event); });
}

bool TApplication::Guarded(const std::function<bool()>& dispatch) {
    QString text;
    try {
        return dispatch();
    } catch (const TableError& e) {
        // A table error with its entry in the message list is the user's business; one without
        // is a programming error like any other.
        text = TableErrorText(e);
    } catch (const std::exception& e) {
        // The program's own exception texts are English, written as UTF-8.
        text = InternalErrorText(QString::fromUtf8(e.what()));
    } catch (...) {
        text = AppMessageText(amUnknownError);
    }
    // Shown outside the catch block: the message box runs its own event loop.
    ErrorBox(text);
    return false;
}
